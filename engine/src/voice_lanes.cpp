// Several voices rendered at once, with the same IEEE operations in the
// same order as the one-voice render loop:
// - voices that sound oscillator 1 from its table or as noise, oscillator
//   2, or both, with oscillator 3 silent and its use leaving oscillator 2
//   alone (kicks, toms, zaps, snares): one oscillator per vector lane (a
//   noise oscillator's lane carries its gain), each voice's sample mixed
//   from its lanes as that loop mixes it;
// - voices with all three oscillators (the first from its table or as
//   noise): one voice per lane, each oscillator a vector, frequency
//   modulation in groups of its own and every other use of oscillator 3
//   together (not under WebAssembly, where it measured no faster).
// Every other voice (noise alone too: side by side it measured slower than
// the one-voice loop's own two-sample steps), and every voice from the
// sample on which one of its oscillators would start to hold or after
// which one's fade has ended, goes through the one-voice loop itself.
#include "render_paths.h"
#if TOBRIN_AVX512_LANES
#include "oscillator_lanes_avx512.h"  // first: it includes immintrin.h
#endif

#include <atomic>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "engine/wavetable_bank.h"
#include "fade_envelope.h"
#include "lane_operations.h"
#include "oscillator_lanes.h"
#include "oscillator_lanes_plain8.h"
#include "oscillator_step.h"
#include "render_calls.h"
#include "render_paths.h"
#include "sample_mix.h"
#include "wide_pairs.h"
#if TOBRIN_AVX2_LANES
#include "oscillator_lanes_avx2.h"
#endif

namespace tobrin {
namespace {

std::atomic<bool> gVoiceLanesAllowed{true};  // false only by AllowVoiceLanesForTesting
std::atomic<bool> gPlainLanes{false};         // true only by UsePlainEightLanesForTesting

// Renders samples [from, count) of a playing voice and ends the call.
void FinishCall(VoiceState& voice, float* buffer, int32_t from, int32_t count) {
  RenderSamples(voice, buffer + from, count - from);
  EndRenderCall(voice);
}

// A kernel runs one vector of lanes: 8 in AVX-512 or Plain8, 4 in AVX2, 2
// in SSE2 or SIMD128. Two AVX2 or SSE2 vectors side by side measured slower
// (too few registers for their state).
constexpr int kMaxLanes = 8;

#if defined(__wasm__)
constexpr bool kWebAssembly = true;
#else
constexpr bool kWebAssembly = false;
#endif

// Oscillator 1 is noise, in a lane that carries its gain
// (LaneFields::SetNoiseGain); the noise itself comes in the voice's mix.
constexpr int kNoiseLane = 8;

// The oscillators (kOsc1, kOsc2, kNoiseLane) of a playing voice that can
// share lanes, one oscillator each, or 0: oscillator 1 from the sine table,
// oscillator 2, or both, with oscillator 3 silent; oscillator 2 only where
// oscillator 3's use is neither frequency nor ring modulation (which touch
// oscillator 2 even while oscillator 3 is silent); oscillator 1 as noise
// only beside oscillator 2 (noise alone measured slower side by side than
// the one-voice loop's two-sample steps).

int LaneOscillators(const VoiceState& voice) {
  if (voice.active[2] != 0) return 0;
  int oscillators = 0;
  if (voice.active[1] != 0) {
    if (voice.osc3Mode == kModeFrequencyModulation || voice.osc3Mode == kModeRing) return 0;
    oscillators |= kOsc2;
  }
  if (voice.active[0] != 0) {
    if (voice.osc1Wave != 0) {
      if (oscillators == 0) return 0;
      oscillators |= kNoiseLane;
    } else if (voice.sineTable != BankTable(0)) {
      return 0;
    }
    oscillators |= kOsc1;
  }
  return oscillators;
}

int LaneCount(int oscillators) { return (oscillators & (kOsc1 | kOsc2)) == (kOsc1 | kOsc2) ? 2 : 1; }

// The table of a noise gain lane: one entry of level 1 and slope 0, read at
// phase 0 for ever (its frequency and sweep are 0), so that the lane's
// output is its gain itself: 1 + 0 x 0 is 1, and 1 x gain is the gain.
inline constexpr InterpolationPair kUnitPair[1] = {{1.0f, 0.0f}};
inline constexpr WidePair kWideUnitPair[1] = {{1.0, 0.0}};

// Where a voice's sample comes from: float(o2 + float(o1)), as the mix of
// the one-voice loop makes it. An oscillator the voice lacks reads a
// constant slot: +0 for oscillator 1 (the loop's mix starts at +0 without
// it) and -0 for oscillator 2 (adding -0 changes nothing, -0 included).
constexpr int kMinusZeroSlot = kMaxLanes;
constexpr int kPlusZeroSlot = kMaxLanes + 1;

// The lanes of a kernel run: each lane one oscillator of a voice, the float
// fields widened, the constant terms as the one-voice loop derives them;
// and each voice's buffer and slots.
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
  const InterpolationPair* table[kMaxLanes];
  const WidePair* wideTable[kMaxLanes];  // the same tables' pairs as doubles
  int voices = 0;
  bool noise[kMaxLanes];  // voice v's oscillator 1 is noise, from source[v]
  NoiseSource source[kMaxLanes];
  float* out[kMaxLanes];
  int slot1[kMaxLanes];  // oscillator 1's lane, or kPlusZeroSlot
  int slot2[kMaxLanes];  // oscillator 2's lane, or kMinusZeroSlot

  // Lane `lane` from oscillator k of `voice`.
  void Set(int lane, const VoiceState& voice, int k) {
    const OscillatorRegisters o = OscillatorRegisters::Load(voice, k);
    const FadeLanes<double> fade = LoadFade(voice, k);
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
    table[lane] = o.table;
    wideTable[lane] = o.wideTable;
  }
  // Lane `lane` as the gain of `voice`'s noise (oscillator 1): its fade,
  // from phase 0 in the unit table without sweep.
  void SetNoiseGain(int lane, const VoiceState& voice) {
    Set(lane, voice, 0);
    phase[lane] = 0.0;
    frequency[lane] = 0.0;
    sweepRate[lane] = 0.0;
    curveFactor[lane] = 1.0;
    table[lane] = kUnitPair;
    wideTable[lane] = kWideUnitPair;
  }
  // Writes back what a noise gain lane changes: the gain and the fade.
  void GetNoiseGain(int lane, VoiceState& voice) const {
    voice.amplitude[0] = static_cast<float>(amplitude[lane]);
    voice.fadePosition[0] = static_cast<float>(fadePosition[lane]);
  }
  // Writes back into oscillator k of `voice` what lane `lane` changes.
  void Get(int lane, VoiceState& voice, int k) const {
    voice.phase[k] = static_cast<float>(phase[lane]);
    voice.frequency[k] = static_cast<float>(frequency[lane]);
    voice.sweepRate[k] = static_cast<float>(sweepRate[lane]);
    voice.amplitude[k] = static_cast<float>(amplitude[lane]);
    voice.lastOutput[k] = static_cast<float>(lastOutput[lane]);
    voice.fadePosition[k] = static_cast<float>(fadePosition[lane]);
  }
};

// A lane's table in the form its lane type reads (Lanes<V>::LaneTable).
[[maybe_unused]] inline const InterpolationPair* LaneTable(const LaneFields& f, int lane, const InterpolationPair*) {
  return f.table[lane];
}
[[maybe_unused]] inline const WidePair* LaneTable(const LaneFields& f, int lane, const WidePair*) {
  return f.wideTable[lane];
}

// Whether the lane type stores two samples of each lane at once
// (Lanes<V>::StoreEachPair, StoreEachFloat).
template <class V>
inline constexpr bool kStoresPairs = requires { Lanes<V>::kStoresPairs; };

template <class V>
inline void LoadLanes(const double* fields, V& lanes) {
  std::memcpy(&lanes, fields, sizeof lanes);
}
template <class V>
inline void StoreLanes(const V& lanes, double* fields) {
  std::memcpy(fields, &lanes, sizeof lanes);
}

// One vector of lanes from fields [first, first + width) of `f`: the sweep,
// gain, last output, curve factor and fade, with the fade's step and
// position also as floats (StepFadeInFloats).
template <class V>
inline void LoadLaneVector(const LaneFields& f, int first, FloatSweep<V>& sweep, V& amplitude, V& lastOutput,
                           V& curveFactor, FadeLanes<V>& fade, typename Lanes<V>::Floats& fadeStep,
                           typename Lanes<V>::Floats& fadePosition) {
  Sweep<V> wide;
  LoadLanes(f.phase + first, wide.phase);
  LoadLanes(f.frequency + first, wide.frequency);
  LoadLanes(f.sweepRate + first, wide.sweepRate);
  LoadFloatSweep(wide, sweep);
  LoadLanes(f.amplitude + first, amplitude);
  LoadLanes(f.lastOutput + first, lastOutput);
  LoadLanes(f.curveFactor + first, curveFactor);
  LoadLanes(f.fadePosition + first, fade.position);
  LoadLanes(f.fadeStep + first, fade.step);
  LoadLanes(f.fadeEnd + first, fade.end);
  LoadLanes(f.fadeEndTerm + first, fade.endTerm);
  LoadLanes(f.peakAmplitude + first, fade.peakAmplitude);
  LoadLanes(f.fadeNorm + first, fade.norm);
  Lanes<V>::ToFloats(fade.step, fadeStep);
  Lanes<V>::ToFloats(fade.position, fadePosition);
}

// What a run changes of one vector of lanes, back into fields [first, ...).
template <class V>
inline void StoreLaneVector(const FloatSweep<V>& sweep, const V& amplitude, const V& lastOutput,
                            const FadeLanes<V>& fade, int first, LaneFields& f) {
  StoreLanes(sweep.wide.phase, f.phase + first);
  StoreLanes(sweep.wide.frequency, f.frequency + first);
  StoreLanes(sweep.wide.sweepRate, f.sweepRate + first);
  StoreLanes(amplitude, f.amplitude + first);
  StoreLanes(lastOutput, f.lastOutput + first);
  StoreLanes(fade.position, f.fadePosition + first);
}

// Renders samples [n, count) of every voice of `f` in kVectors vectors of
// V, until a lane would start to hold (before that sample: the one-voice
// loop takes it) or its fade ends (after that sample, fade step included).
// `heldLanes` and `endedLanes` get the lanes that stopped so, bit k for lane k.
// Returns the sample reached. Frequency, sweep rate and fade position move
// as floats (FloatSweep, StepFadeInFloats).
// With kDirect, lane k is oscillator 1 of voice k, alone: the sample is
// float(o1) itself, stored without the slots. With kEndsBelowOne, every
// lane's fade ends below 1, so every position short of the end is below 1
// and the gain skips FadeGain's test for 1 and beyond until the step that
// ends a fade, which takes it again.
template <class V, int kVectors, bool kDirect, bool kEndsBelowOne>
inline int32_t TableLanes(LaneFields& f, int32_t n, int32_t count, int& heldLanes, int& endedLanes) {
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(double));
  constexpr int kLanes = kWidth * kVectors;
  static_assert(kLanes <= kMaxLanes);
  using Floats = typename Lanes<V>::Floats;
  FloatSweep<V> sweep[kVectors];
  V amplitude[kVectors], lastOutput[kVectors], curveFactor[kVectors];
  FadeLanes<V> fade[kVectors];
  Floats fadeStep[kVectors], fadePosition[kVectors];
  for (int g = 0; g < kVectors; ++g)
    LoadLaneVector(f, g * kWidth, sweep[g], amplitude[g], lastOutput[g], curveFactor[g], fade[g], fadeStep[g],
                   fadePosition[g]);
  // The lanes' outputs of one sample, then the two constant slots.
  double outputs[kMaxLanes + 2];
  outputs[kMinusZeroSlot] = -0.0;
  outputs[kPlusZeroSlot] = 0.0;
  float* out[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) out[lane] = f.out[lane < f.voices ? lane : 0];
  // Locals, which the buffers' stores cannot touch, in the form V reads.
  using Table = typename Lanes<V>::LaneTable;
  Table tables[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) tables[lane] = LaneTable(f, lane, Table{});
  int held = 0;
  int ended = 0;
  constexpr bool kPairs = kDirect && kVectors == 1 && kStoresPairs<V>;
  [[maybe_unused]] bool waiting = false;  // kPairs: sample n - 1 waits in waitingSample
  [[maybe_unused]] Floats waitingSample;
  // The sweep after sample n, found a sample ahead so that one test after
  // each sample stops the loop for a hold (before the next sample) and for
  // a fade's end (after this one).
  FloatSweep<V> next[kVectors];
  for (int g = 0; g < kVectors; ++g) {
    AdvanceFloatSweep(sweep[g], curveFactor[g], next[g]);
    held |= Lanes<V>::NegativeFloats(next[g].frequency) << (g * kWidth);
  }
  while (n < count && held == 0) {
    V output[kVectors];
    for (int g = 0; g < kVectors; ++g) {
      V level;
      TableLevel<V>(tables + g * kWidth, sweep[g].wide.phase, level);
      output[g] = level * amplitude[g];
    }
    for (int g = 0; g < kVectors; ++g) {
      sweep[g] = next[g];
      WidenSweep(sweep[g]);
      lastOutput[g] = output[g];
      if constexpr (kPairs) {
        // Sample n waits for sample n + 1; the two are stored together.
        Floats floats;
        Lanes<V>::ToFloats(output[g], floats);
        if (waiting) {
          Lanes<V>::StoreEachPair(waitingSample, floats, out, n - 1);
        } else {
          waitingSample = floats;
        }
        waiting = !waiting;
      } else if constexpr (kDirect) {
        // Lanes beyond the voices repeat lane 0 and its buffer: the same
        // bits into the same place.
        Lanes<V>::StoreEachAsFloat(output[g], out + g * kWidth, n);
      } else {
        StoreLanes(output[g], outputs + g * kWidth);
      }
    }
    if constexpr (!kDirect) {
      for (int v = 0; v < f.voices; ++v) {
        float o1 = static_cast<float>(outputs[f.slot1[v]]);
        if (f.noise[v]) {
          double noise;
          NoiseOutput<double>(static_cast<double>(f.source[v].Next()), outputs[f.slot1[v]], noise);
          o1 = static_cast<float>(noise);
        }
        f.out[v][n] = static_cast<float>(outputs[f.slot2[v]] + static_cast<double>(o1));
      }
    }
    ++n;
    for (int g = 0; g < kVectors; ++g) {
      typename Lanes<V>::Mask ends;
      StepFadeInFloats<V, kEndsBelowOne>(fade[g], fadeStep[g], fadePosition[g], amplitude[g], ends);
      ended |= Lanes<V>::Bits(ends) << (g * kWidth);
      AdvanceFloatSweep(sweep[g], curveFactor[g], next[g]);
      held |= Lanes<V>::NegativeFloats(next[g].frequency) << (g * kWidth);
    }
    if ((ended | held) != 0) {
      if constexpr (kEndsBelowOne)
        if (ended != 0)
          for (int g = 0; g < kVectors; ++g) FadeGain(fade[g], fade[g].position, amplitude[g]);
      break;
    }
  }
  if constexpr (kPairs)
    if (waiting) Lanes<V>::StoreEachFloat(waitingSample, out, n - 1);
  heldLanes = held;
  endedLanes = ended;
  for (int g = 0; g < kVectors; ++g) StoreLaneVector(sweep[g], amplitude[g], lastOutput[g], fade[g], g * kWidth, f);
  return n;
}

// The voices of a three-oscillator group, one per lane: osc[k] holds
// oscillator k + 1 of every voice (its out and slot fields unused; a noise
// oscillator 1 as a gain lane, LaneFields::SetNoiseGain), and each lane's
// use of oscillator 3 where it does not push oscillator 2 (a group either
// pushes in every lane or in none).
struct VoiceLaneFields {
  LaneFields osc[3];
  int voices = 0;
  float* out[kMaxLanes];
  double adds[kMaxLanes];       // 1 where oscillator 3 is added or subtracted, else 0
  double addSign[kMaxLanes];    // +0 where added, -0 where subtracted or not added
  double rings[kMaxLanes];      // 1 where oscillator 3 rings oscillator 2, else 0
  double ringOne[kMaxLanes];    // +0 where it rings, 1 elsewhere
  double ringScale[kMaxLanes];  // kRingScale where it rings, 1 elsewhere
  bool noise[kMaxLanes];        // oscillator 1 is noise from source[lane]
  NoiseSource source[kMaxLanes];

  // Lane `lane`'s use of oscillator 3, a mode class.
  void SetUse(int lane, int32_t mode) {
    const bool added = mode == kModeAdd || mode == kModeSubtract;
    adds[lane] = added ? 1.0 : 0.0;
    addSign[lane] = mode == kModeAdd ? 0.0 : -0.0;
    rings[lane] = mode == kModeRing ? 1.0 : 0.0;
    ringOne[lane] = mode == kModeRing ? 0.0 : 1.0;
    ringScale[lane] = mode == kModeRing ? kRingScale : 1.0;
  }
};

// Renders samples [n, count) of voices whose three oscillators all run
// (oscillator 1 from its table or, with kNoise, in some lanes as noise), one
// voice per lane, each oscillator a vector: oscillators 1 and 3 look up,
// oscillator 2 from its phase pushed by oscillator 3 where kPush (frequency
// modulation in every lane), and each lane's sample is MixSample's for its
// use of oscillator 3. Where a lane's use does not apply, its step is one
// that changes nothing: -0 added to the mix, oscillator 2 times 1 times 1;
// a table lane's oscillator 1 is its output times 1. Same stopping rules as
// TableLanes: `heldLanes` gets bit v for a voice that would start to hold
// (before that sample), `endedLanes` bit k x 8 + v for oscillator k + 1 of
// voice v whose fade has ended (after that sample). kEndsBelowOne as
// TableLanes'.
template <class V, bool kPush, bool kEndsBelowOne, bool kNoise>
inline int32_t ThreeOscillatorLanes(VoiceLaneFields& f, int32_t n, int32_t count, int& heldLanes, int& endedLanes) {
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(double));
  using Floats = typename Lanes<V>::Floats;
  using Mask = typename Lanes<V>::Mask;
  using Table = typename Lanes<V>::LaneTable;
  FloatSweep<V> sweep[3];
  V amplitude[3], lastOutput[3], curveFactor[3];
  FadeLanes<V> fade[3];
  Floats fadeStep[3], fadePosition[3];
  Table tables[3][kWidth];
  for (int k = 0; k < 3; ++k) {
    const LaneFields& o = f.osc[k];
    LoadLaneVector(o, 0, sweep[k], amplitude[k], lastOutput[k], curveFactor[k], fade[k], fadeStep[k], fadePosition[k]);
    for (int lane = 0; lane < kWidth; ++lane) tables[k][lane] = LaneTable(o, lane, Table{});
  }
  // The uses: masks of the lanes that do not add and do not ring.
  V adds, rings, addSign, ringOne, ringScale, half;
  LoadLanes(f.adds, adds);
  LoadLanes(f.rings, rings);
  LoadLanes(f.addSign, addSign);
  LoadLanes(f.ringOne, ringOne);
  LoadLanes(f.ringScale, ringScale);
  double halves[kWidth];
  for (double& h : halves) h = 0.5;
  LoadLanes(halves, half);
  Mask addsNot, ringsNot;
  Lanes<V>::Greater(half, adds, addsNot);
  Lanes<V>::Greater(half, rings, ringsNot);
  // Lanes beyond the voices repeat voice 0 and its buffer.
  float* out[kWidth];
  for (int lane = 0; lane < kWidth; ++lane) out[lane] = f.out[lane < f.voices ? lane : 0];
  int held = 0;
  int ended = 0;
  while (n < count) {
    V output[3], level;
    TableLevel<V>(tables[0], sweep[0].wide.phase, level);
    output[0] = level * amplitude[0];
    TableLevel<V>(tables[2], sweep[2].wide.phase, level);
    output[2] = level * amplitude[2];
    V o3 = output[2];  // float(o3)
    Lanes<V>::RoundToFloat(o3);
    FloatSweep<V> second = sweep[1];
    if constexpr (kPush) PushOscillator2Phase<kModeFrequencyModulation>(o3, second.wide.phase);
    TableLevel<V>(tables[1], second.wide.phase, level);
    output[1] = level * amplitude[1];

    FloatSweep<V> next[3];
    AdvanceFloatSweep(sweep[0], curveFactor[0], next[0]);
    AdvanceFloatSweep(second, curveFactor[1], next[1]);
    AdvanceFloatSweep(sweep[2], curveFactor[2], next[2]);
    held = Lanes<V>::NegativeFloats(next[0].frequency) | Lanes<V>::NegativeFloats(next[1].frequency) |
           Lanes<V>::NegativeFloats(next[2].frequency);
    if (held != 0) break;
    for (int k = 0; k < 3; ++k) {
      sweep[k] = next[k];
      WidenSweep(sweep[k]);
      lastOutput[k] = output[k];
    }

    V mix = output[0];  // float(o1): a noise lane's value times its gain
    if constexpr (kNoise) {
      // 1 in a table lane; a lane beyond the voices repeats lane 0, so that
      // it stores the same bits into lane 0's buffer.
      double values[kWidth];
      for (int lane = 0; lane < kWidth; ++lane) {
        const int v = lane < f.voices ? lane : 0;
        values[lane] = !f.noise[v] ? 1.0 : lane == v ? static_cast<double>(f.source[v].Next()) : values[0];
      }
      V value;
      LoadLanes(values, value);
      NoiseOutput(value, output[0], mix);
    }
    Lanes<V>::RoundToFloat(mix);
    V o2 = output[1];
    if constexpr (!kPush) {
      V added = o3;  // +o3 or -o3, or -0
      Lanes<V>::ZeroWhere(addsNot, added);
      Lanes<V>::XorBits(addSign, added);
      mix = added + mix;
      Lanes<V>::RoundToFloat(mix);
      V ring = o3;  // o3, or 1
      Lanes<V>::ZeroWhere(ringsNot, ring);
      Lanes<V>::XorBits(ringOne, ring);
      o2 = o2 * ring * ringScale;
    }
    mix = o2 + mix;
    Lanes<V>::StoreEachAsFloat(mix, out, n);
    ++n;

    for (int k = 0; k < 3; ++k) {
      typename Lanes<V>::Mask ends;
      StepFadeInFloats<V, kEndsBelowOne>(fade[k], fadeStep[k], fadePosition[k], amplitude[k], ends);
      ended |= Lanes<V>::Bits(ends) << (8 * k);
    }
    if (ended != 0) {
      if constexpr (kEndsBelowOne)
        for (int k = 0; k < 3; ++k) FadeGain(fade[k], fade[k].position, amplitude[k]);
      break;
    }
  }
  heldLanes = held;
  endedLanes = ended;
  for (int k = 0; k < 3; ++k) StoreLaneVector(sweep[k], amplitude[k], lastOutput[k], fade[k], 0, f.osc[k]);
  return n;
}

// ThreeOscillatorLanes by its switches.
template <class V>
inline int32_t RunThreeOscillatorLanes(VoiceLaneFields& f, bool push, bool endsBelowOne, bool noise, int32_t n,
                                       int32_t count, int& held, int& ended) {
  auto run = [&]<bool kPush, bool kNoise>() {
    return endsBelowOne ? ThreeOscillatorLanes<V, kPush, true, kNoise>(f, n, count, held, ended)
                        : ThreeOscillatorLanes<V, kPush, false, kNoise>(f, n, count, held, ended);
  };
  if (push) return noise ? run.template operator()<true, true>() : run.template operator()<true, false>();
  return noise ? run.template operator()<false, true>() : run.template operator()<false, false>();
}

// What a kernel run is: kDirectLanes, kEndsBelowOneLanes (TableLanes'
// kDirect, kEndsBelowOne).
constexpr int kDirectLanes = 1, kEndsBelowOneLanes = 2;

template <class V>
inline int32_t RunTableLanes(LaneFields& f, int kind, int32_t n, int32_t count, int& held, int& ended) {
  switch (kind) {
    case kDirectLanes | kEndsBelowOneLanes:
      return TableLanes<V, 1, true, true>(f, n, count, held, ended);
    case kDirectLanes:
      return TableLanes<V, 1, true, false>(f, n, count, held, ended);
    case kEndsBelowOneLanes:
      return TableLanes<V, 1, false, true>(f, n, count, held, ended);
    default:
      return TableLanes<V, 1, false, false>(f, n, count, held, ended);
  }
}

// The kernels by lane type and count.
TOBRIN_LANE_KERNEL int32_t PlainEightLanes(LaneFields& f, int kind, int32_t n, int32_t count, int& held,
                                           int& ended) {
  return RunTableLanes<Plain8>(f, kind, n, count, held, ended);
}
#if !defined(__wasm__)
// In plain doubles the loops are a reference, whose every variant would
// cost more to compile than the rest of the engine: one with the noise step
// (1 times a table lane's output, exact) and the fade's full test, which
// renders every group as the other variants do.
TOBRIN_LANE_KERNEL int32_t PlainEightVoiceLanes(VoiceLaneFields& f, bool push, int32_t n, int32_t count, int& held,
                                                int& ended) {
  return push ? ThreeOscillatorLanes<Plain8, true, false, true>(f, n, count, held, ended)
              : ThreeOscillatorLanes<Plain8, false, false, true>(f, n, count, held, ended);
}
#endif

#if TOBRIN_TWO_LANES
TOBRIN_LANE_KERNEL int32_t TwoLanes(LaneFields& f, int kind, int32_t n, int32_t count, int& held, int& ended) {
  return RunTableLanes<Double2>(f, kind, n, count, held, ended);
}
#if TOBRIN_SSE2_LANES  // under WebAssembly three-oscillator voices render on their own
TOBRIN_LANE_KERNEL int32_t TwoVoiceLanes(VoiceLaneFields& f, bool push, bool endsBelowOne, bool noise, int32_t n,
                                         int32_t count, int& held, int& ended) {
  return RunThreeOscillatorLanes<Double2>(f, push, endsBelowOne, noise, n, count, held, ended);
}
#endif

#if TOBRIN_AVX2_LANES
TOBRIN_AVX2_KERNEL int32_t FourLanes(LaneFields& f, int kind, int32_t n, int32_t count, int& held, int& ended) {
  return RunTableLanes<Double4>(f, kind, n, count, held, ended);
}
TOBRIN_AVX2_KERNEL int32_t FourVoiceLanes(VoiceLaneFields& f, bool push, bool endsBelowOne, bool noise, int32_t n,
                                          int32_t count, int& held, int& ended) {
  return RunThreeOscillatorLanes<Double4>(f, push, endsBelowOne, noise, n, count, held, ended);
}
#endif
#endif  // TOBRIN_TWO_LANES

#if TOBRIN_AVX512_LANES
TOBRIN_AVX512_KERNEL int32_t Avx512Lanes(LaneFields& f, int kind, int32_t n, int32_t count, int& held, int& ended) {
  return RunTableLanes<Double8>(f, kind, n, count, held, ended);
}
TOBRIN_AVX512_KERNEL int32_t Avx512VoiceLanes(VoiceLaneFields& f, bool push, bool endsBelowOne, bool noise, int32_t n,
                                              int32_t count, int& held, int& ended) {
  return RunThreeOscillatorLanes<Double8>(f, push, endsBelowOne, noise, n, count, held, ended);
}
#endif

// Which kernels a RenderVoices call runs.
enum class LaneKernels {
  kNone,   // no lanes in this build: every voice on its own
  kTwo,    // SSE2 or SIMD128, 2 lanes
  kAvx2,   // 2, 4 or 8 lanes
  kAvx512,
  kPlain,  // the eight-lane loops in plain doubles, for tests
};

LaneKernels ChooseKernels() {
  if (gPlainLanes.load(std::memory_order_relaxed)) return LaneKernels::kPlain;
#if TOBRIN_AVX512_LANES
  if (RenderUsesAvx512()) return LaneKernels::kAvx512;
#endif
#if TOBRIN_AVX2_LANES
  if (RenderUsesAvx2()) return LaneKernels::kAvx2;
#endif
#if TOBRIN_TWO_LANES
  return LaneKernels::kTwo;
#else
  return LaneKernels::kNone;
#endif
}

// Lanes per group.
int GroupWidth(LaneKernels kernels) {
  switch (kernels) {
    case LaneKernels::kNone:
      return 0;
    case LaneKernels::kTwo:
      return 2;
    case LaneKernels::kAvx2:
      return 4;
    default:
      return 8;
  }
}

// Playing voices that share lanes, with their buffers and oscillators.
struct Group {
  VoiceState* voices[kMaxLanes];
  float* buffers[kMaxLanes];
  int oscillators[kMaxLanes];
  int count = 0;
  int lanes = 0;
};

// Renders one call of a group of at most GroupWidth() lanes. Lanes beyond
// the voices' repeat lane 0 (their results are not used). A voice leaves
// the lanes where one of its oscillators stops and finishes its call on
// its own; so does a voice left alone on one lane.
void RenderGroup(Group& group, int32_t count, LaneKernels kernels) {
  int32_t n = 0;
  while (group.count > 0 && group.lanes > 1 && n < count) {
    // AVX2 takes 2 lanes where no more are in use; the eight-lane vectors
    // run whole.
    int width = 8;
    if (kernels == LaneKernels::kAvx2) width = group.lanes > 2 ? 4 : 2;
    if (kernels == LaneKernels::kTwo) width = 2;
    LaneFields f;
    int lane = 0;
    f.voices = group.count;
    for (int v = 0; v < group.count; ++v) {
      const VoiceState& voice = *group.voices[v];
      f.out[v] = group.buffers[v];
      f.slot1[v] = kPlusZeroSlot;
      f.slot2[v] = kMinusZeroSlot;
      f.noise[v] = (group.oscillators[v] & kNoiseLane) != 0;
      if (f.noise[v]) f.source[v] = {voice.noiseState, voice.noiseHold, voice.osc1Wave};
      if ((group.oscillators[v] & kOsc1) != 0) {
        f.slot1[v] = lane;
        if (f.noise[v])
          f.SetNoiseGain(lane++, voice);
        else
          f.Set(lane++, voice, 0);
      }
      if ((group.oscillators[v] & kOsc2) != 0) {
        f.slot2[v] = lane;
        f.Set(lane++, *group.voices[v], 1);
      }
    }
    const int used = lane;
    // Lanes beyond repeat voice 0's first lane.
    for (; lane < width; ++lane) {
      if (f.noise[0])
        f.SetNoiseGain(lane, *group.voices[0]);
      else
        f.Set(lane, *group.voices[0], (group.oscillators[0] & kOsc1) != 0 ? 0 : 1);
    }
    int kind = used == group.count && (group.oscillators[0] & kOsc1) != 0 ? kDirectLanes : 0;  // osc 1 alone in each
    bool endsBelowOne = true;
    for (int k = 0; k < width; ++k) endsBelowOne = endsBelowOne && f.fadeEnd[k] < 1.0;
    if (endsBelowOne) kind |= kEndsBelowOneLanes;
    int held = 0, ended = 0;
    int32_t reached = 0;
    switch (kernels) {
      case LaneKernels::kPlain:
        reached = PlainEightLanes(f, kind, n, count, held, ended);
        break;
        break;
#if TOBRIN_AVX512_LANES
      case LaneKernels::kAvx512:
        reached = Avx512Lanes(f, kind, n, count, held, ended);
        break;
#endif
#if TOBRIN_AVX2_LANES
      case LaneKernels::kAvx2:
        if (width == 4)
          reached = FourLanes(f, kind, n, count, held, ended);
        else
          reached = TwoLanes(f, kind, n, count, held, ended);
        break;
#endif
#if TOBRIN_TWO_LANES
      case LaneKernels::kTwo:
        reached = TwoLanes(f, kind, n, count, held, ended);
        break;
#endif
      default:  // not built: RenderVoices groups no voices for these
        break;
    }
    const int stopped = (held | ended) & ((1 << used) - 1);
    Group kept;
    lane = 0;
    for (int v = 0; v < group.count; ++v) {
      VoiceState& voice = *group.voices[v];
      bool stops = false;
      if (f.noise[v]) {
        voice.noiseState = f.source[v].state;
        voice.noiseHold = f.source[v].hold;
      }
      for (int k = 0; k < 2; ++k) {
        if ((group.oscillators[v] & (k == 0 ? kOsc1 : kOsc2)) == 0) continue;
        if (k == 0 && f.noise[v])
          f.GetNoiseGain(lane, voice);
        else
          f.Get(lane, voice, k);
        if (((ended >> lane) & 1) != 0) voice.active[k] = 0;
        stops = stops || ((stopped >> lane) & 1) != 0;
        ++lane;
      }
      if (stops) {
        FinishCall(voice, group.buffers[v], reached, count);
      } else {
        kept.voices[kept.count] = &voice;
        kept.buffers[kept.count] = group.buffers[v];
        kept.oscillators[kept.count] = group.oscillators[v];
        kept.lanes += LaneCount(group.oscillators[v]);
        ++kept.count;
      }
    }
    group = kept;
    n = reached;
  }
  for (int v = 0; v < group.count; ++v) FinishCall(*group.voices[v], group.buffers[v], n, count);
}

// Voices with all three oscillators running, which share lanes one voice
// each: those whose oscillator 3 pushes oscillator 2 (frequency
// modulation), or those of every other use.
struct ThreeGroup {
  VoiceState* voices[kMaxLanes];
  float* buffers[kMaxLanes];
  int count = 0;
};

// The mode class of a playing voice whose three oscillators run (the first
// from its table or as noise), or -1.
int32_t ThreeOscillatorMode(const VoiceState& voice) {
  if (voice.active[0] == 0 || voice.active[1] == 0 || voice.active[2] == 0) return -1;
  if (voice.osc1Wave == 0 && voice.sineTable != BankTable(0)) return -1;
  return voice.osc3Mode >= 0 && voice.osc3Mode < kModeUnheard ? voice.osc3Mode : kModeUnheard;
}

// Renders one call of a three-oscillator group of at most GroupWidth()
// voices, with frequency modulation in every lane (`push`) or in none, as
// RenderGroup does: a voice leaves the lanes where one of its oscillators
// stops, and so does a voice left alone.
void RenderThreeGroup(ThreeGroup& group, [[maybe_unused]] bool push, int32_t count, LaneKernels kernels) {
  int32_t n = 0;
  while (group.count > 1 && n < count) {
    int width = 8;
    if (kernels == LaneKernels::kAvx2) width = group.count > 2 ? 4 : 2;
    if (kernels == LaneKernels::kTwo) width = 2;
    VoiceLaneFields f;
    f.voices = group.count;
    bool endsBelowOne = true;
    bool noise = false;
    for (int lane = 0; lane < width; ++lane) {
      const int v = lane < group.count ? lane : 0;
      const VoiceState& voice = *group.voices[v];
      f.noise[lane] = lane < group.count && voice.osc1Wave != 0;
      noise = noise || f.noise[lane];
      if (f.noise[lane]) f.source[lane] = {voice.noiseState, voice.noiseHold, voice.osc1Wave};
      if (lane < group.count) f.out[lane] = group.buffers[lane];
      f.SetUse(lane, ThreeOscillatorMode(voice));
      if (voice.osc1Wave != 0)
        f.osc[0].SetNoiseGain(lane, voice);
      else
        f.osc[0].Set(lane, voice, 0);
      f.osc[1].Set(lane, voice, 1);
      f.osc[2].Set(lane, voice, 2);
      for (int k = 0; k < 3; ++k) endsBelowOne = endsBelowOne && f.osc[k].fadeEnd[lane] < 1.0;
    }
    int held = 0, ended = 0;
    int32_t reached = 0;
    switch (kernels) {
#if !defined(__wasm__)
      case LaneKernels::kPlain:
        reached = PlainEightVoiceLanes(f, push, n, count, held, ended);
        break;
#endif
#if TOBRIN_AVX512_LANES
      case LaneKernels::kAvx512:
        reached = Avx512VoiceLanes(f, push, endsBelowOne, noise, n, count, held, ended);
        break;
#endif
#if TOBRIN_AVX2_LANES
      case LaneKernels::kAvx2:
        if (width == 4)
          reached = FourVoiceLanes(f, push, endsBelowOne, noise, n, count, held, ended);
        else
          reached = TwoVoiceLanes(f, push, endsBelowOne, noise, n, count, held, ended);
        break;
#endif
#if TOBRIN_SSE2_LANES
      case LaneKernels::kTwo:
        reached = TwoVoiceLanes(f, push, endsBelowOne, noise, n, count, held, ended);
        break;
#endif
      default:  // not built: RenderVoices groups no voices for these
        break;
    }
    ThreeGroup kept;
    for (int v = 0; v < group.count; ++v) {
      VoiceState& voice = *group.voices[v];
      bool stops = ((held >> v) & 1) != 0;
      if (f.noise[v]) {
        voice.noiseState = f.source[v].state;
        voice.noiseHold = f.source[v].hold;
      }
      for (int k = 0; k < 3; ++k) {
        if (k == 0 && f.noise[v])
          f.osc[0].GetNoiseGain(v, voice);
        else
          f.osc[k].Get(v, voice, k);
        if (((ended >> (8 * k + v)) & 1) != 0) {
          voice.active[k] = 0;
          stops = true;
        }
      }
      if (stops) {
        FinishCall(voice, group.buffers[v], reached, count);
      } else {
        kept.voices[kept.count] = &voice;
        kept.buffers[kept.count] = group.buffers[v];
        ++kept.count;
      }
    }
    group = kept;
    n = reached;
  }
  for (int v = 0; v < group.count; ++v) FinishCall(*group.voices[v], group.buffers[v], n, count);
}

}  // namespace

void AllowVoiceLanesForTesting(bool allowLanes) { gVoiceLanesAllowed.store(allowLanes, std::memory_order_relaxed); }

void UsePlainEightLanesForTesting(bool usePlain) { gPlainLanes.store(usePlain, std::memory_order_relaxed); }

void RenderVoices(VoiceState* const* voices, float* const* buffers, int32_t voiceCount, int32_t count,
                  bool* rendered) {
  // Voices with oscillator 1 alone group apart, for the direct kernels;
  // three-oscillator voices by oscillator 3's use.
  Group groups[2];
  ThreeGroup threeGroups[2];  // frequency modulation, every other use
  const LaneKernels kernels = ChooseKernels();
  const int width = GroupWidth(kernels);
  const bool lanes = gVoiceLanesAllowed.load(std::memory_order_relaxed) && width > 1;
  // Under WebAssembly two three-oscillator voices side by side measured no
  // faster than the one-voice loop's own three lanes (and the studio's
  // download would carry the eight-lane reference loops for its tests).
  const bool threeLanes = lanes && !kWebAssembly;
  for (int32_t i = 0; i < voiceCount; ++i) {
    VoiceState& voice = *voices[i];
    rendered[i] = voice.playing != 0;
    if (!rendered[i]) continue;
    const int32_t threeMode = threeLanes && count > 1 ? ThreeOscillatorMode(voice) : -1;
    if (threeMode >= 0) {
      const bool push = threeMode == kModeFrequencyModulation;
      ThreeGroup& group = threeGroups[push ? 0 : 1];
      if (group.count == width) {
        RenderThreeGroup(group, push, count, kernels);
        group = ThreeGroup{};
      }
      group.voices[group.count] = &voice;
      group.buffers[group.count] = buffers[i];
      ++group.count;
      continue;
    }
    const int oscillators = lanes && count > 1 ? LaneOscillators(voice) : 0;
    if (oscillators != 0) {
      const int needed = LaneCount(oscillators);
      Group& group = groups[oscillators == kOsc1 ? 0 : 1];
      if (group.lanes + needed > width) {
        RenderGroup(group, count, kernels);
        group = Group{};
      }
      group.voices[group.count] = &voice;
      group.buffers[group.count] = buffers[i];
      group.oscillators[group.count] = oscillators;
      group.lanes += needed;
      ++group.count;
      continue;
    }
    FinishCall(voice, buffers[i], 0, count);
  }
  for (Group& group : groups)
    if (group.count > 0) RenderGroup(group, count, kernels);
  for (int g = 0; g < 2; ++g)
    if (threeGroups[g].count > 0) RenderThreeGroup(threeGroups[g], g == 0, count, kernels);
}

}  // namespace tobrin
