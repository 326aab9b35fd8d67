#include <array>
#include <utility>

#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "fade_envelope.h"
#include "oscillator_lanes.h"
#include "oscillator_lanes_avx2.h"
#include "oscillator_step.h"

namespace tobrin {
namespace {

// Oscillator 3's uses; every other value steps it unheard.
constexpr int32_t kModeAdd = 0;
constexpr int32_t kModeSubtract = 1;
constexpr int32_t kModeFrequencyModulation = 2;
constexpr int32_t kModeRing = 3;
constexpr int32_t kModeUnheard = 4;
constexpr int kModeClasses = 5;

constexpr uint32_t kNoiseMultiplier = 196314165u;
constexpr uint32_t kNoiseIncrement = 907633515u;
// Oscillator 2's phase push per unit of oscillator 3 (pi/16384 as a float).
constexpr double kModulationDepth = static_cast<double>(0.0001917476f);
constexpr double kRingScale = 1.0 / 32768.0;

// Which oscillators run, as bits 0, 1, 2 for oscillators 1, 2, 3.
constexpr int kOsc1 = 1, kOsc2 = 2, kOsc3 = 4;

// The changing state of a render run, in locals.
struct RunRegisters {
  OscillatorRegisters osc1, osc2, osc3;
  FadeRegisters fade1, fade2, fade3;
  uint32_t noiseState;
  int32_t noiseHold;
  int32_t noiseLength;  // osc1Wave

  static RunRegisters Load(const VoiceState& voice) {
    return {OscillatorRegisters::Load(voice, 0), OscillatorRegisters::Load(voice, 1), OscillatorRegisters::Load(voice, 2),
            FadeRegisters::Load(voice, 0),       FadeRegisters::Load(voice, 1),       FadeRegisters::Load(voice, 2),
            voice.noiseState,                    voice.noiseHold,                     voice.osc1Wave};
  }
};

// Oscillator 1 as sample-and-hold noise: its sample at the current gain.
inline float NoiseSample(RunRegisters& r) {
  if (r.noiseHold == 0) {
    r.noiseHold = r.noiseLength;
    r.noiseState = r.noiseState * kNoiseMultiplier + kNoiseIncrement;
  }
  const double value = static_cast<int16_t>(static_cast<uint16_t>(r.noiseState >> 16));
  r.noiseHold -= 1;
  return static_cast<float>(value * static_cast<double>(r.osc1.amplitude));
}

// Oscillator 3's value as the mix and oscillator 2 use it.
template <int32_t kMode>
inline float Oscillator3Sample(OscillatorRegisters& osc3) {
  const float o3 = static_cast<float>(StepOscillator(osc3));
  return kMode == kModeSubtract ? -o3 : o3;
}

// Oscillator 2's contribution to the mix, with oscillator 3's value o3 (0
// when oscillator 3 is not running) pushing its phase or multiplying it.
template <int32_t kMode>
inline double Oscillator2Sample(OscillatorRegisters& osc2, float o3) {
  if constexpr (kMode == kModeFrequencyModulation)
    osc2.phase = static_cast<float>(static_cast<double>(o3) * kModulationDepth + static_cast<double>(osc2.phase));
  double o2 = StepOscillator(osc2);
  if constexpr (kMode == kModeRing) o2 = o2 * static_cast<double>(o3) * kRingScale;
  return o2;
}

// Renders sample by sample, every oscillator in turn, until `count` samples
// are written or an oscillator ends; returns the number written (at least 1
// when count >= 1). The sample on which an oscillator ends is complete, fade
// steps included.
template <int kActive, bool kNoise, int32_t kMode>
int32_t InterleavedSamples(RunRegisters& r, float* buffer, int32_t count) {
  constexpr bool kRun1 = (kActive & kOsc1) != 0;
  constexpr bool kRun2 = (kActive & kOsc2) != 0;
  constexpr bool kRun3 = (kActive & kOsc3) != 0;
  int32_t n = 0;
  while (n < count) {
    float mix = 0.0f;
    if constexpr (kRun1) mix = kNoise ? NoiseSample(r) : static_cast<float>(StepOscillator(r.osc1));

    float o3 = 0.0f;
    if constexpr (kRun3) {
      o3 = Oscillator3Sample<kMode>(r.osc3);
      if constexpr (kMode == kModeAdd || kMode == kModeSubtract)
        mix = static_cast<float>(static_cast<double>(o3) + static_cast<double>(mix));
    }
    if constexpr (kRun2) mix = static_cast<float>(Oscillator2Sample<kMode>(r.osc2, o3) + static_cast<double>(mix));

    buffer[n] = mix;
    ++n;

    // An oscillator that ended in its own step this sample skips its fade.
    if constexpr (kRun1)
      if (r.osc1.active != 0) StepFade(r.fade1, r.osc1.amplitude, r.osc1.active);
    if constexpr (kRun2)
      if (r.osc2.active != 0) StepFade(r.fade2, r.osc2.amplitude, r.osc2.active);
    if constexpr (kRun3)
      if (r.osc3.active != 0) StepFade(r.fade3, r.osc3.amplitude, r.osc3.active);

    bool anyEnded = false;
    if constexpr (kRun1) anyEnded = anyEnded || r.osc1.active == 0;
    if constexpr (kRun2) anyEnded = anyEnded || r.osc2.active == 0;
    if constexpr (kRun3) anyEnded = anyEnded || r.osc3.active == 0;
    if (anyEnded) break;
  }
  return n;
}

#if defined(TOBRIN_OSCILLATOR_LANES)
// Renders with all three table oscillators running side by side in vector
// lanes (with frequency modulation, oscillator 2's lookup waits for
// oscillator 3's value). Stops before a sample on which an oscillator would start to hold (the
// scalar step takes that one), or after a sample on which a fade ends, with
// that oscillator's active flag cleared. Returns the samples written.
template <int32_t kMode>
int32_t RenderThreeLanes(RunRegisters& r, float* buffer, int32_t count) {
  // Lanes: oscillators 1 and 3; oscillator 2 and a copy of it, whose
  // results are not used.
  LanePair first = LanePair::Load(r.osc1, r.fade1, r.osc3, r.fade3);
  LanePair second = LanePair::Load(r.osc2, r.fade2, r.osc2, r.fade2);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d minusOnePlusOne = _mm_set_pd(1.0, -1.0);
  int endedFirst = 0;
  int endedSecond = 0;
  int32_t n = 0;
  while (n < count) {
    const __m128d outputFirst = LookupLanes(first);
    const __m128d phaseBeforePush = second.phase;
    if constexpr (kMode == kModeFrequencyModulation) {
      const __m128d o3 = RoundToFloat(_mm_unpackhi_pd(outputFirst, outputFirst));
      second.phase = RoundToFloat(_mm_add_pd(_mm_mul_pd(o3, _mm_set1_pd(kModulationDepth)), second.phase));
    }
    const __m128d outputSecond = LookupLanes(second);
    const LaneAdvance nextFirst = AdvanceLanes(first);
    const LaneAdvance nextSecond = AdvanceLanes(second);
    if ((nextFirst.held | (nextSecond.held & 1)) != 0) {
      second.phase = phaseBeforePush;
      break;
    }
    CommitAdvance(first, nextFirst, outputFirst);
    CommitAdvance(second, nextSecond, outputSecond);

    float mix = static_cast<float>(Low(outputFirst));
    float o3 = static_cast<float>(High(outputFirst));
    if constexpr (kMode == kModeSubtract) o3 = -o3;
    if constexpr (kMode == kModeAdd || kMode == kModeSubtract)
      mix = static_cast<float>(static_cast<double>(o3) + static_cast<double>(mix));
    double o2 = Low(outputSecond);
    if constexpr (kMode == kModeRing) o2 = o2 * static_cast<double>(o3) * kRingScale;
    mix = static_cast<float>(o2 + static_cast<double>(mix));
    buffer[n] = mix;
    ++n;

    // fadeShape(x) = 1/(x - 1) + 1/(x + 1): two divisions per lane for
    // oscillators 1 and 3, both of oscillator 2's in one.
    __m128d beyondFirst, beyondSecond;
    const __m128d xFirst = MoveFade(first, beyondFirst);
    const __m128d xSecond = MoveFade(second, beyondSecond);
    const __m128d shapeFirst = _mm_add_pd(_mm_div_pd(one, _mm_sub_pd(xFirst, one)), _mm_div_pd(one, _mm_add_pd(xFirst, one)));
    const __m128d quotients = _mm_div_pd(one, _mm_add_pd(_mm_unpacklo_pd(xSecond, xSecond), minusOnePlusOne));
    const __m128d shapeSum = _mm_add_sd(quotients, _mm_unpackhi_pd(quotients, quotients));
    const __m128d shapeSecond = _mm_unpacklo_pd(shapeSum, shapeSum);
    endedFirst = FadeAmplitudes(first, shapeFirst, beyondFirst);
    endedSecond = FadeAmplitudes(second, shapeSecond, beyondSecond) & 1;
    if ((endedFirst | endedSecond) != 0) break;
  }
  StoreLane(first, 0, r.osc1, r.fade1);
  StoreLane(first, 1, r.osc3, r.fade3);
  StoreLane(second, 0, r.osc2, r.fade2);
  if ((endedFirst & 1) != 0) r.osc1.active = 0;
  if ((endedFirst & 2) != 0) r.osc3.active = 0;
  if (endedSecond != 0) r.osc2.active = 0;
  return n;
}
#endif

#if defined(TOBRIN_OSCILLATOR_LANES)
// Oscillator 1 alone, as noise, two samples at a time: the two fade steps
// share their divisions in vector lanes. Stops before a pair in which the
// fade passes its end (the interleaved order renders that one). Same
// samples and state as the interleaved order. Returns the samples written.
int32_t RenderNoisePairs(RunRegisters& r, float* buffer, int32_t count) {
  const FadeRegisters& fade = r.fade1;
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d endTerm = _mm_set1_pd(fade.endTerm);
  const __m128d peak = _mm_set1_pd(fade.peakAmplitude);
  const __m128d norm = _mm_set1_pd(fade.norm);
  uint32_t noiseState = r.noiseState;
  int32_t noiseHold = r.noiseHold;
  float amplitude = r.osc1.amplitude;
  float position = r.fade1.position;
  // The next noise value (NoiseSample without the gain).
  auto nextNoise = [&noiseState, &noiseHold, length = r.noiseLength] {
    if (noiseHold == 0) {
      noiseHold = length;
      noiseState = noiseState * kNoiseMultiplier + kNoiseIncrement;
    }
    noiseHold -= 1;
    return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(noiseState >> 16)));
  };
  int32_t n = 0;
  while (n + 2 <= count) {
    const float first = static_cast<float>(fade.step + static_cast<double>(position));
    const float second = static_cast<float>(fade.step + static_cast<double>(first));
    if (static_cast<double>(first) > fade.end || static_cast<double>(second) > fade.end) break;
    const __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(first), _mm_set_ss(second)));
    const __m128d beyond = _mm_cmpge_pd(x, one);
    const __m128d safe = _mm_andnot_pd(beyond, x);  // no division by zero for a discarded lane
    const __m128d shape = _mm_add_pd(_mm_div_pd(one, _mm_sub_pd(safe, one)), _mm_div_pd(one, _mm_add_pd(safe, one)));
    // The gains set by the two fade steps, as floats.
    const __m128 gains = _mm_cvtpd_ps(_mm_andnot_pd(beyond, _mm_mul_pd(_mm_mul_pd(_mm_add_pd(shape, endTerm), peak), norm)));
    // Sample n is made with the gain now, sample n + 1 with the first new one.
    const int32_t value0 = nextNoise();
    const int32_t value1 = nextNoise();
    const __m128d values = _mm_cvtepi32_pd(_mm_unpacklo_epi32(_mm_cvtsi32_si128(value0), _mm_cvtsi32_si128(value1)));
    const __m128d sampleGains = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(amplitude), gains));
    _mm_storel_pi(reinterpret_cast<__m64*>(buffer + n), _mm_cvtpd_ps(_mm_mul_pd(values, sampleGains)));
    amplitude = _mm_cvtss_f32(_mm_shuffle_ps(gains, gains, _MM_SHUFFLE(1, 1, 1, 1)));
    position = second;
    n += 2;
  }
  r.noiseState = noiseState;
  r.noiseHold = noiseHold;
  r.osc1.amplitude = amplitude;
  r.fade1.position = position;
  return n;
}
#endif

#if defined(TOBRIN_OSCILLATOR_LANES_AVX2)
// RenderThreeLanes in four-lane AVX2 vectors, for the uses of oscillator 3
// that leave oscillator 2's phase alone. Same stopping rules.
template <int32_t kMode>
__attribute__((target("avx2"))) int32_t RenderThreeLanesAvx2(RunRegisters& r, float* buffer, int32_t count) {
  static_assert(kMode != kModeFrequencyModulation, "oscillator 2's lookup would have to wait for oscillator 3");
  FourLanes lanes = LoadFourLanes(r.osc1, r.fade1, r.osc3, r.fade3, r.osc2, r.fade2);
  const __m256d one = _mm256_set1_pd(1.0);
  constexpr int kUsedLanes = 7;  // osc1, osc3, osc2; lane 3 copies osc2
  int ended = 0;
  int32_t n = 0;
  while (n < count) {
    const __m256d output = LookupFourLanes(lanes);
    const __m256d phase = RoundToFloat4(_mm256_add_pd(_mm256_mul_pd(lanes.frequency, _mm256_set1_pd(kPhasePerHertz)), lanes.phase));
    const __m256d frequency = RoundToFloat4(_mm256_add_pd(lanes.frequency, lanes.sweepRate));
    const __m256d sweepRate = RoundToFloat4(_mm256_mul_pd(lanes.curveFactor, lanes.sweepRate));
    if ((_mm256_movemask_pd(_mm256_cmp_pd(frequency, _mm256_setzero_pd(), _CMP_LT_OQ)) & kUsedLanes) != 0) break;
    lanes.phase = phase;
    lanes.frequency = frequency;
    lanes.sweepRate = sweepRate;
    lanes.lastOutput = output;

    const __m128d first = _mm256_castpd256_pd128(output);  // osc1, osc3
    float mix = static_cast<float>(_mm_cvtsd_f64(first));
    float o3 = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(first, first)));
    if constexpr (kMode == kModeSubtract) o3 = -o3;
    if constexpr (kMode == kModeAdd || kMode == kModeSubtract)
      mix = static_cast<float>(static_cast<double>(o3) + static_cast<double>(mix));
    double o2 = _mm_cvtsd_f64(_mm256_extractf128_pd(output, 1));
    if constexpr (kMode == kModeRing) o2 = o2 * static_cast<double>(o3) * kRingScale;
    mix = static_cast<float>(o2 + static_cast<double>(mix));
    buffer[n] = mix;
    ++n;

    lanes.fadePosition = RoundToFloat4(_mm256_add_pd(lanes.fadeStep, lanes.fadePosition));
    const __m256d beyond = _mm256_cmp_pd(lanes.fadePosition, one, _CMP_GE_OQ);
    const __m256d x = _mm256_andnot_pd(beyond, lanes.fadePosition);  // no division by zero for a discarded lane
    const __m256d shape = _mm256_add_pd(_mm256_div_pd(one, _mm256_sub_pd(x, one)), _mm256_div_pd(one, _mm256_add_pd(x, one)));
    const __m256d amplitude = RoundToFloat4(
        _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(shape, lanes.fadeEndTerm), lanes.peakAmplitude), lanes.fadeNorm));
    lanes.amplitude = _mm256_andnot_pd(beyond, amplitude);
    ended = _mm256_movemask_pd(_mm256_cmp_pd(lanes.fadePosition, lanes.fadeEnd, _CMP_GT_OQ)) & kUsedLanes;
    if (ended != 0) break;
  }
  StoreFourLane(lanes, 0, r.osc1, r.fade1);
  StoreFourLane(lanes, 1, r.osc3, r.fade3);
  StoreFourLane(lanes, 2, r.osc2, r.fade2);
  if ((ended & 1) != 0) r.osc1.active = 0;
  if ((ended & 2) != 0) r.osc3.active = 0;
  if ((ended & 4) != 0) r.osc2.active = 0;
  return n;
}
#endif

// Renders from buffer[0] on, with the set of active oscillators, oscillator
// 1's source and oscillator 3's use fixed, until `count` samples are written
// or an oscillator ends; returns the number of samples written (at least 1
// when count >= 1). All changing state lives in locals and goes back into
// `voice` once, at the end of the run.
template <int kActive, bool kNoise, int32_t kMode>
int32_t RenderRun(VoiceState& voice, float* buffer, int32_t count) {
  constexpr bool kRun1 = (kActive & kOsc1) != 0;
  constexpr bool kRun2 = (kActive & kOsc2) != 0;
  constexpr bool kRun3 = (kActive & kOsc3) != 0;

  RunRegisters r = RunRegisters::Load(voice);
  int32_t n = 0;
#if defined(TOBRIN_OSCILLATOR_LANES)
  if constexpr (kActive == (kOsc1 | kOsc2 | kOsc3) && !kNoise) {
#if defined(TOBRIN_OSCILLATOR_LANES_AVX2)
    if constexpr (kMode != kModeFrequencyModulation) {
      n = RenderUsesAvx2() ? RenderThreeLanesAvx2<kMode>(r, buffer, count) : RenderThreeLanes<kMode>(r, buffer, count);
    } else
#endif
    {
      n = RenderThreeLanes<kMode>(r, buffer, count);
    }
    if (r.osc1.active == 0 || r.osc2.active == 0 || r.osc3.active == 0) count = n;
  }
#endif
#if defined(TOBRIN_OSCILLATOR_LANES)
  if constexpr (kActive == kOsc1 && kNoise) n = RenderNoisePairs(r, buffer, count);
#endif
  if (n < count) n += InterleavedSamples<kActive, kNoise, kMode>(r, buffer + n, count - n);

  // Only the running oscillators changed; noise state only in noise runs.
  if constexpr (kRun1) {
    if constexpr (kNoise) {
      voice.noiseState = r.noiseState;
      voice.noiseHold = r.noiseHold;
      voice.active[0] = r.osc1.active;
    } else {
      r.osc1.Store(voice, 0);
    }
    voice.amplitude[0] = r.osc1.amplitude;
    r.fade1.Store(voice, 0);
  }
  if constexpr (kRun2) {
    r.osc2.Store(voice, 1);
    voice.amplitude[1] = r.osc2.amplitude;
    r.fade2.Store(voice, 1);
  }
  if constexpr (kRun3) {
    r.osc3.Store(voice, 2);
    voice.amplitude[2] = r.osc3.amplitude;
    r.fade3.Store(voice, 2);
  }
  return n;
}

using RunFunction = int32_t (*)(VoiceState&, float*, int32_t);

// Every specialisation, indexed by ((active x 2) + noise) x kModeClasses + mode.
template <std::size_t... kIndex>
constexpr std::array<RunFunction, sizeof...(kIndex)> MakeRunTable(std::index_sequence<kIndex...>) {
  return {&RenderRun<static_cast<int>(kIndex / (2 * kModeClasses)), (kIndex / kModeClasses) % 2 != 0,
                     static_cast<int32_t>(kIndex % kModeClasses)>...};
}
constexpr auto kRunTable = MakeRunTable(std::make_index_sequence<8 * 2 * kModeClasses>());

RunFunction SelectRun(const VoiceState& voice) {
  const int active = (voice.active[0] != 0 ? kOsc1 : 0) | (voice.active[1] != 0 ? kOsc2 : 0) | (voice.active[2] != 0 ? kOsc3 : 0);
  const int noise = (active & kOsc1) != 0 && voice.osc1Wave != 0 ? 1 : 0;
  const int32_t mode = voice.osc3Mode >= 0 && voice.osc3Mode < kModeUnheard ? voice.osc3Mode : kModeUnheard;
  return kRunTable[static_cast<std::size_t>((active * 2 + noise) * kModeClasses + mode)];
}

}  // namespace

bool RenderVoice(VoiceState& voice, float* buffer, int32_t count) {
  if (voice.playing == 0) return false;
  // Each run ends when an oscillator ends; the next one continues with the
  // oscillators still active.
  for (int32_t n = 0; n < count;) n += SelectRun(voice)(voice, buffer + n, count - n);
  if (voice.osc3Mode == kModeFrequencyModulation && voice.active[1] == 0) voice.active[2] = 0;
  if (voice.active[0] == 0 && voice.active[1] == 0 && voice.active[2] == 0) voice.playing = 0;
  return true;
}

}  // namespace tobrin
