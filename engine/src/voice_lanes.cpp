// Several voices rendered at once: those that sound oscillator 1 alone from
// its table (kicks, toms) run side by side, one voice per vector lane, with
// the same IEEE operations in the same order as the one-voice render loop;
// every other voice, and every voice from the sample on which its
// oscillator would start to hold or after which its fade has ended, goes
// through that loop itself.
#include <atomic>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "engine/wavetable_bank.h"
#include "render_calls.h"
#include "render_paths.h"
#if TOBRIN_TWO_LANES
#include "fade_envelope.h"
#include "lane_operations.h"
#include "oscillator_lanes.h"
#include "oscillator_step.h"
#endif
#if TOBRIN_AVX2_LANES
#include "oscillator_lanes_avx2.h"
#endif

namespace tobrin {
namespace {

std::atomic<bool> gVoiceLanesAllowed{true};  // false only by AllowVoiceLanesForTesting

// Renders samples [from, count) of a playing voice and ends the call.
void FinishCall(VoiceState& voice, float* buffer, int32_t from, int32_t count) {
  RenderSamples(voice, buffer + from, count - from);
  EndRenderCall(voice);
}

#if TOBRIN_TWO_LANES
// A kernel runs one or two vectors of voices. Two AVX2 vectors measured
// faster than one (the latency of each sample's chain of dependent steps
// hides behind the other's); two SSE2 vectors slower (too few registers).
#if TOBRIN_AVX2_LANES
constexpr int kMaxLanes = 8;
#else
constexpr int kMaxLanes = 2;
#endif

// Whether a playing voice can share lanes: oscillator 1 sounds alone, from
// the sine table.
bool SoundsOscillator1Alone(const VoiceState& voice) {
  return voice.active[0] != 0 && voice.active[1] == 0 && voice.active[2] == 0 && voice.osc1Wave == 0 &&
         voice.sineTable == BankTable(0);
}

// Oscillator 1 of up to kMaxLanes voices, one voice per element, as the
// lane kernels load and store it: the float fields widened, the constant
// terms as the one-voice loop derives them, and each voice's buffer.
struct LaneFields {
  double phase[kMaxLanes];
  double frequency[kMaxLanes];
  double sweepRate[kMaxLanes];
  double amplitude[kMaxLanes];
  double lastOutput[kMaxLanes];
  double curveFactor[kMaxLanes];
  double fadePosition[kMaxLanes];
  double fadeStep[kMaxLanes];
  double fadeEnd[kMaxLanes];
  double fadeEndTerm[kMaxLanes];
  double peakAmplitude[kMaxLanes];
  double fadeNorm[kMaxLanes];
  float* out[kMaxLanes];

  void Set(int lane, const VoiceState& voice, float* buffer) {
    const OscillatorRegisters o = OscillatorRegisters::Load(voice, 0);
    const FadeLanes<double> fade = LoadFade(voice, 0);
    phase[lane] = static_cast<double>(o.phase);
    frequency[lane] = static_cast<double>(o.frequency);
    sweepRate[lane] = static_cast<double>(o.sweepRate);
    amplitude[lane] = static_cast<double>(o.amplitude);
    lastOutput[lane] = static_cast<double>(o.lastOutput);
    curveFactor[lane] = o.curveFactor;
    fadePosition[lane] = static_cast<double>(fade.position);
    fadeStep[lane] = fade.step;
    fadeEnd[lane] = fade.end;
    fadeEndTerm[lane] = fade.endTerm;
    peakAmplitude[lane] = fade.peakAmplitude;
    fadeNorm[lane] = fade.norm;
    out[lane] = buffer;
  }
  // Writes back what the lanes change, each a float field.
  void Get(int lane, VoiceState& voice) const {
    voice.phase[0] = static_cast<float>(phase[lane]);
    voice.frequency[0] = static_cast<float>(frequency[lane]);
    voice.sweepRate[0] = static_cast<float>(sweepRate[lane]);
    voice.amplitude[0] = static_cast<float>(amplitude[lane]);
    voice.lastOutput[0] = static_cast<float>(lastOutput[lane]);
    voice.fadePosition[0] = static_cast<float>(fadePosition[lane]);
  }
};

template <class V>
inline void LoadLanes(const double* fields, V& lanes) {
  std::memcpy(&lanes, fields, sizeof lanes);
}
template <class V>
inline void StoreLanes(const V& lanes, double* fields) {
  std::memcpy(fields, &lanes, sizeof lanes);
}

// Renders samples [n, count) of every lane's voice, kVectors vectors of V,
// until one would start to hold (before that sample: the one-voice loop
// takes it) or its fade ends (after that sample, fade step included).
// `held` and `ended` get the lanes that stopped so, bit k for lane k.
// Returns the sample reached.
template <class V, int kVectors>
inline int32_t Oscillator1Lanes(LaneFields& f, const InterpolationPair* table, int32_t n, int32_t count, int& held,
                                int& ended) {
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(double));
  constexpr int kLanes = kWidth * kVectors;
  static_assert(kLanes <= kMaxLanes);
  Sweep<V> sweep[kVectors];
  V amplitude[kVectors], lastOutput[kVectors], curveFactor[kVectors];
  FadeLanes<V> fade[kVectors];
  for (int g = 0; g < kVectors; ++g) {
    const int first = g * kWidth;
    LoadLanes(f.phase + first, sweep[g].phase);
    LoadLanes(f.frequency + first, sweep[g].frequency);
    LoadLanes(f.sweepRate + first, sweep[g].sweepRate);
    LoadLanes(f.amplitude + first, amplitude[g]);
    LoadLanes(f.lastOutput + first, lastOutput[g]);
    LoadLanes(f.curveFactor + first, curveFactor[g]);
    LoadLanes(f.fadePosition + first, fade[g].position);
    LoadLanes(f.fadeStep + first, fade[g].step);
    LoadLanes(f.fadeEnd + first, fade[g].end);
    LoadLanes(f.fadeEndTerm + first, fade[g].endTerm);
    LoadLanes(f.peakAmplitude + first, fade[g].peakAmplitude);
    LoadLanes(f.fadeNorm + first, fade[g].norm);
  }
  float* out[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) out[lane] = f.out[lane];
  const V zero = {};
  held = 0;
  ended = 0;
  while (n < count) {
    V output[kVectors];
    Sweep<V> next[kVectors];
    for (int g = 0; g < kVectors; ++g) {
      V level;
      TableLevel<V>(table, sweep[g].phase, level);
      output[g] = level * amplitude[g];
      AdvanceSweep(sweep[g], curveFactor[g], next[g]);
      typename Lanes<V>::Mask holds;
      Lanes<V>::Greater(zero, next[g].frequency, holds);
      held |= Lanes<V>::Bits(holds) << (g * kWidth);
    }
    if (held != 0) break;
    for (int g = 0; g < kVectors; ++g) {
      sweep[g] = next[g];
      lastOutput[g] = output[g];
      for (int lane = 0; lane < kWidth; ++lane) out[g * kWidth + lane][n] = static_cast<float>(output[g][lane]);
    }
    ++n;
    for (int g = 0; g < kVectors; ++g) {
      typename Lanes<V>::Mask ends;
      StepFade(fade[g], amplitude[g], ends);
      ended |= Lanes<V>::Bits(ends) << (g * kWidth);
    }
    if (ended != 0) break;
  }
  for (int g = 0; g < kVectors; ++g) {
    const int first = g * kWidth;
    StoreLanes(sweep[g].phase, f.phase + first);
    StoreLanes(sweep[g].frequency, f.frequency + first);
    StoreLanes(sweep[g].sweepRate, f.sweepRate + first);
    StoreLanes(amplitude[g], f.amplitude + first);
    StoreLanes(lastOutput[g], f.lastOutput + first);
    StoreLanes(fade[g].position, f.fadePosition + first);
  }
  return n;
}

TOBRIN_LANE_KERNEL int32_t Oscillator1TwoLanes(LaneFields& f, const InterpolationPair* table, int32_t n,
                                               int32_t count, int& held, int& ended) {
  return Oscillator1Lanes<Double2, 1>(f, table, n, count, held, ended);
}

#if TOBRIN_AVX2_LANES
TOBRIN_AVX2_KERNEL int32_t Oscillator1FourLanes(LaneFields& f, const InterpolationPair* table, int32_t n,
                                                int32_t count, int& held, int& ended) {
  return Oscillator1Lanes<Double4, 1>(f, table, n, count, held, ended);
}
TOBRIN_AVX2_KERNEL int32_t Oscillator1TwoByFourLanes(LaneFields& f, const InterpolationPair* table, int32_t n,
                                                     int32_t count, int& held, int& ended) {
  return Oscillator1Lanes<Double4, 2>(f, table, n, count, held, ended);
}
#endif

// Voices per group: 8 where the AVX2 kernels run, else 2.
int GroupWidth() {
#if TOBRIN_AVX2_LANES
  if (RenderUsesAvx2()) return 8;
#endif
  return 2;
}

// Renders one call of `m` (1..GroupWidth()) playing voices that sound
// oscillator 1 alone. Lanes beyond the voices repeat the first voice, its
// buffer included: they store the same bits in the same places. A voice
// leaves the lanes where it stops and finishes its call on its own; a lone
// voice is rendered on its own.
void RenderOscillator1Group(VoiceState** voices, float** buffers, int m, int32_t count) {
  const InterpolationPair* table = InterpolationTable(BankTable(0));
  int32_t n = 0;
  while (m > 1 && n < count) {
    // More than 2 voices only where the AVX2 kernels run.
    const bool avx2 = m > 2;
    const int lanes = avx2 ? (m > 4 ? 8 : 4) : 2;
    LaneFields f;
    for (int lane = 0; lane < lanes; ++lane) {
      const int voice = lane < m ? lane : 0;
      f.Set(lane, *voices[voice], buffers[voice]);
    }
    int held = 0, ended = 0;
    int32_t reached = 0;
#if TOBRIN_AVX2_LANES
    if (avx2) {
      reached = lanes == 8 ? Oscillator1TwoByFourLanes(f, table, n, count, held, ended)
                           : Oscillator1FourLanes(f, table, n, count, held, ended);
    } else
#endif
    {
      reached = Oscillator1TwoLanes(f, table, n, count, held, ended);
    }
    int kept = 0;
    for (int lane = 0; lane < m; ++lane) {
      VoiceState& voice = *voices[lane];
      f.Get(lane, voice);
      const bool laneEnded = ((ended >> lane) & 1) != 0;
      if (laneEnded) voice.active[0] = 0;
      if (laneEnded || ((held >> lane) & 1) != 0) {
        FinishCall(voice, buffers[lane], reached, count);
      } else {
        voices[kept] = voices[lane];
        buffers[kept] = buffers[lane];
        ++kept;
      }
    }
    m = kept;
    n = reached;
  }
  for (int lane = 0; lane < m; ++lane) FinishCall(*voices[lane], buffers[lane], n, count);
}
#endif

}  // namespace

void AllowVoiceLanesForTesting(bool allowLanes) { gVoiceLanesAllowed.store(allowLanes, std::memory_order_relaxed); }

void RenderVoices(VoiceState* const* voices, float* const* buffers, int32_t voiceCount, int32_t count,
                  bool* rendered) {
#if TOBRIN_TWO_LANES
  VoiceState* group[kMaxLanes];
  float* groupBuffers[kMaxLanes];
  int grouped = 0;
  const int width = GroupWidth();
  const bool lanes = gVoiceLanesAllowed.load(std::memory_order_relaxed);
#endif
  for (int32_t i = 0; i < voiceCount; ++i) {
    VoiceState& voice = *voices[i];
    rendered[i] = voice.playing != 0;
    if (!rendered[i]) continue;
#if TOBRIN_TWO_LANES
    if (lanes && count > 1 && SoundsOscillator1Alone(voice)) {
      group[grouped] = &voice;
      groupBuffers[grouped] = buffers[i];
      if (++grouped == width) {
        RenderOscillator1Group(group, groupBuffers, grouped, count);
        grouped = 0;
      }
      continue;
    }
#endif
    FinishCall(voice, buffers[i], 0, count);
  }
#if TOBRIN_TWO_LANES
  if (grouped > 0) RenderOscillator1Group(group, groupBuffers, grouped, count);
#endif
}

}  // namespace tobrin
