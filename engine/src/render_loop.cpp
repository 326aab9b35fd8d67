#include <array>
#include <utility>

#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "fade_envelope.h"
#include "lane_operations.h"
#include "oscillator_step.h"
#include "render_calls.h"
#include "render_paths.h"
#include "sample_mix.h"
#if TOBRIN_TWO_LANES
#include "oscillator_lanes.h"
#endif
#if TOBRIN_AVX2_LANES
#include "oscillator_lanes_avx2.h"
#endif
#if TOBRIN_WASM_SIMD_LANES
#include "noise_pairs_wasm.h"
#include "three_lanes_wasm.h"
#endif

namespace tobrin {
namespace {

// The changing state of a render run, in locals.
struct RunRegisters {
  OscillatorRegisters osc1, osc2, osc3;
  FadeLanes<double> fade1, fade2, fade3;
  NoiseSource noise;

  static RunRegisters Load(const VoiceState& voice) {
    return {OscillatorRegisters::Load(voice, 0),
            OscillatorRegisters::Load(voice, 1),
            OscillatorRegisters::Load(voice, 2),
            LoadFade(voice, 0),
            LoadFade(voice, 1),
            LoadFade(voice, 2),
            {voice.noiseState, voice.noiseHold, voice.osc1Wave}};
  }
};

// Oscillator 1 as sample-and-hold noise: its sample at the current gain.
inline float NoiseSample(RunRegisters& r) {
  double output;
  NoiseOutput<double>(static_cast<double>(r.noise.Next()), static_cast<double>(r.osc1.amplitude), output);
  return static_cast<float>(output);
}

// One oscillator's fade step: its gain for the next sample, and its end.
inline void StepOscillatorFade(FadeLanes<double>& fade, OscillatorRegisters& o) {
  double gain;
  bool ended;
  StepFade(fade, gain, ended);
  o.amplitude = static_cast<float>(gain);
  if (ended) o.active = 0;
}

// Renders sample by sample, every oscillator in turn, until `count` samples
// are written or an oscillator ends; returns the number written (at least 1
// when count >= 1). The sample on which an oscillator ends is complete, fade
// steps included.
template <int kActive, bool kNoise, int32_t kMode>
TOBRIN_LANE_KERNEL int32_t InterleavedSamples(RunRegisters& run, float* buffer, int32_t count) {
  RunRegisters r = run;  // a local: the buffer's stores cannot touch it
  constexpr bool kRun1 = (kActive & kOsc1) != 0;
  constexpr bool kRun2 = (kActive & kOsc2) != 0;
  constexpr bool kRun3 = (kActive & kOsc3) != 0;
  int32_t n = 0;
  while (n < count) {
    float o1 = 0.0f;
    if constexpr (kRun1) o1 = kNoise ? NoiseSample(r) : static_cast<float>(StepOscillator(r.osc1));
    float o3 = 0.0f;
    if constexpr (kRun3) o3 = Oscillator3Value<kMode>(StepOscillator(r.osc3));
    double o2 = 0.0;
    if constexpr (kRun2) {
      if constexpr (kPushesOscillator2<kMode>) {
        double phase = static_cast<double>(r.osc2.phase);
        PushOscillator2Phase<kMode>(static_cast<double>(o3), phase);
        r.osc2.phase = static_cast<float>(phase);
      }
      o2 = StepOscillator(r.osc2);
    }
    buffer[n] = MixSample<kActive, kMode>(o1, o3, o2);
    ++n;

    // An oscillator that ended in its own step this sample skips its fade.
    if constexpr (kRun1)
      if (r.osc1.active != 0) StepOscillatorFade(r.fade1, r.osc1);
    if constexpr (kRun2)
      if (r.osc2.active != 0) StepOscillatorFade(r.fade2, r.osc2);
    if constexpr (kRun3)
      if (r.osc3.active != 0) StepOscillatorFade(r.fade3, r.osc3);

    bool anyEnded = false;
    if constexpr (kRun1) anyEnded = anyEnded || r.osc1.active == 0;
    if constexpr (kRun2) anyEnded = anyEnded || r.osc2.active == 0;
    if constexpr (kRun3) anyEnded = anyEnded || r.osc3.active == 0;
    if (anyEnded) break;
  }
  run = r;
  return n;
}

#if TOBRIN_TWO_LANES
// Renders with all three table oscillators running side by side in vector
// lanes (with frequency modulation, oscillator 2's lookup waits for
// oscillator 3's value). Stops before a sample on which an oscillator would
// start to hold (the scalar step takes that one), or after a sample on which
// a fade ends, with that oscillator's active flag cleared. Returns the
// samples written.
template <int32_t kMode>
TOBRIN_LANE_KERNEL int32_t RenderThreeLanes(RunRegisters& r, float* buffer, int32_t count) {
  // Lanes: oscillators 1 and 3; oscillator 2 and a copy of it, whose
  // results are not used. Oscillator 2's fade runs as a single lane, whose
  // two quotients share one division.
  LanePair first = LanePair::Load(r.osc1, r.fade1, r.osc3, r.fade3);
  LanePair second = LanePair::Load(r.osc2, r.fade2, r.osc2, r.fade2);
  FadeLanes<double> fade2 = r.fade2;  // a local: the buffer's stores cannot touch it
  const Double2 zero = Splat(0.0);
  int endedFirst = 0;
  bool endedSecond = false;
  int32_t n = 0;
  while (n < count) {
    Double2 outputFirst;
    TableLevel<Double2>(first.tables, first.sweep.phase, outputFirst);
    outputFirst = outputFirst * first.amplitude;
    const float o3 = Oscillator3Value<kMode>(High(outputFirst));
    const Double2 phaseBeforePush = second.sweep.phase;
    if constexpr (kPushesOscillator2<kMode>) {
      Double2 o3Lanes = Splat(High(outputFirst));
      Lanes<Double2>::RoundToFloat(o3Lanes);
      PushOscillator2Phase<kMode>(o3Lanes, second.sweep.phase);
    }
    Double2 outputSecond;
    TableLevel<Double2>(second.tables, second.sweep.phase, outputSecond);
    outputSecond = outputSecond * second.amplitude;

    Sweep<Double2> nextFirst, nextSecond;
    AdvanceSweep(first.sweep, first.curveFactor, nextFirst);
    AdvanceSweep(second.sweep, second.curveFactor, nextSecond);
    Double2 heldFirst, heldSecond;
    Lanes<Double2>::Greater(zero, nextFirst.frequency, heldFirst);
    Lanes<Double2>::Greater(zero, nextSecond.frequency, heldSecond);
    if ((Lanes<Double2>::Bits(heldFirst) | (Lanes<Double2>::Bits(heldSecond) & 1)) != 0) {
      second.sweep.phase = phaseBeforePush;
      break;
    }
    first.sweep = nextFirst;
    first.lastOutput = outputFirst;
    second.sweep = nextSecond;
    second.lastOutput = outputSecond;

    buffer[n] = MixSample<kAllOscillators, kMode>(static_cast<float>(Low(outputFirst)), o3, Low(outputSecond));
    ++n;

    Double2 endedLanes;
    StepFade(first.fade, first.amplitude, endedLanes);
    double gain2;
    StepFade(fade2, gain2, endedSecond);
    second.amplitude = Splat(gain2);
    endedFirst = Lanes<Double2>::Bits(endedLanes);
    if (endedFirst != 0 || endedSecond) break;
  }
  first.StoreOscillator(0, r.osc1);
  first.StoreFade(0, r.fade1);
  first.StoreOscillator(1, r.osc3);
  first.StoreFade(1, r.fade3);
  second.StoreOscillator(0, r.osc2);
  r.fade2.position = fade2.position;
  if ((endedFirst & 1) != 0) r.osc1.active = 0;
  if ((endedFirst & 2) != 0) r.osc3.active = 0;
  if (endedSecond) r.osc2.active = 0;
  return n;
}

#if !TOBRIN_WASM_SIMD_LANES
// The fade's positions after the next two samples, from `position`; true
// when either passes the fade's end (the pair loops stop before that pair).
inline bool TwoFadeSteps(const FadeLanes<double>& fade, float position, float& firstPosition, float& secondPosition) {
  firstPosition = position;
  MoveFadePosition(fade.step, firstPosition);
  secondPosition = firstPosition;
  MoveFadePosition(fade.step, secondPosition);
  bool firstEnds, secondEnds;
  Lanes<double>::Greater(Lanes<double>::Widen(firstPosition), fade.end, firstEnds);
  Lanes<double>::Greater(Lanes<double>::Widen(secondPosition), fade.end, secondEnds);
  return firstEnds || secondEnds;
}

// Oscillator 1 alone, from its table, two samples at a time: the sweep steps
// one after the other, and the two lookups, outputs and fade steps side by
// side in vector lanes. Stops before a pair in which the oscillator would
// start to hold or the fade passes its end (the interleaved order renders
// that one), and leaves a fade whose end is 1 or beyond to it. Same samples
// and state as the interleaved order. Returns the samples written.
TOBRIN_LANE_KERNEL int32_t RenderTablePairs(RunRegisters& r, float* buffer, int32_t count) {
  const FadeLanes<double>& fade = r.fade1;
  // Every position the loop takes is at most the end, so below 1: the gain
  // is FadeGain's without its test for 1 and beyond.
  if (!(fade.end < 1.0)) return 0;
  const Double2 endTerm = Splat(fade.endTerm), peakAmplitude = Splat(fade.peakAmplitude), norm = Splat(fade.norm);
  const WideTablePair tables = {r.osc1.wideTable, r.osc1.wideTable};
  const double curveFactor = r.osc1.curveFactor;
  float phase = r.osc1.phase;
  float frequency = r.osc1.frequency;
  float sweepRate = r.osc1.sweepRate;
  // High lanes: the gain of the next sample, the last output.
  Double2 gains = Splat(static_cast<double>(r.osc1.amplitude));
  Double2 output = Splat(static_cast<double>(r.osc1.lastOutput));
  float position = fade.position;
  int32_t n = 0;
  while (n + 2 <= count) {
    // The sweep after sample n and after sample n + 1.
    const Sweep<double> now = {static_cast<double>(phase), static_cast<double>(frequency),
                               static_cast<double>(sweepRate)};
    Sweep<double> first, second;
    AdvanceSweep(now, curveFactor, first);
    AdvanceSweep(first, curveFactor, second);
    float firstPosition, secondPosition;
    const bool fadeEnds = TwoFadeSteps(fade, position, firstPosition, secondPosition);
    if (first.frequency < 0.0 || second.frequency < 0.0 || fadeEnds) break;
    Double2 level;
    TableLevel<Double2, WideTablePair>(tables, LanesOf(now.phase, first.phase), level);
    // Sample n is made with the gain now, sample n + 1 with the one the
    // first fade step sets.
    const Double2 x = LanesOf(Lanes<double>::Widen(firstPosition), Lanes<double>::Widen(secondPosition));
    Double2 shape;
    FadeShapeLanes(x, shape);
    const Double2 amplitudes = gains;
    gains = (shape + endTerm) * peakAmplitude * norm;
    Lanes<Double2>::RoundToFloat(gains);
    output = level * _mm_shuffle_pd(amplitudes, gains, 0b01);
    StoreTwoFloats(buffer + n, output);
    phase = static_cast<float>(second.phase);
    frequency = static_cast<float>(second.frequency);
    sweepRate = static_cast<float>(second.sweepRate);
    position = secondPosition;
    n += 2;
  }
  if (n > 0) {
    r.osc1.phase = phase;
    r.osc1.frequency = frequency;
    r.osc1.sweepRate = sweepRate;
    r.osc1.amplitude = static_cast<float>(High(gains));
    r.osc1.lastOutput = static_cast<float>(High(output));
    r.fade1.position = position;
  }
  return n;
}

// Oscillator 1 alone, as noise, two samples at a time: the two fade steps
// share their divisions in vector lanes. Stops before a pair in which the
// fade passes its end (the interleaved order renders that one). Same
// samples and state as the interleaved order. Returns the samples written.
TOBRIN_LANE_KERNEL int32_t RenderNoisePairs(RunRegisters& r, float* buffer, int32_t count) {
  const FadeLanes<double>& fade = r.fade1;
  // Both lanes are the one fade; FadeGain takes the positions apart.
  const FadeLanes<Double2> pairFade = {Splat(0.0),          Splat(fade.step),          Splat(fade.end),
                                       Splat(fade.endTerm), Splat(fade.peakAmplitude), Splat(fade.norm)};
  NoiseSource noise = r.noise;
  double amplitude = static_cast<double>(r.osc1.amplitude);
  float position = fade.position;
  int32_t n = 0;
  while (n + 2 <= count) {
    float firstPosition, secondPosition;
    const bool fadeEnds = TwoFadeSteps(fade, position, firstPosition, secondPosition);
    if (fadeEnds) break;
    // The gains set by the two fade steps. Sample n is made with the gain
    // now, sample n + 1 with the first new one.
    Double2 gains;
    FadeGain(pairFade, LanesOf(Lanes<double>::Widen(firstPosition), Lanes<double>::Widen(secondPosition)), gains);
    const int32_t value0 = noise.Next();
    const int32_t value1 = noise.Next();
    Double2 output;
    NoiseOutput(LanesOf(value0, value1), LanesOf(amplitude, Low(gains)), output);
    StoreTwoFloats(buffer + n, output);
    amplitude = High(gains);
    position = secondPosition;
    n += 2;
  }
  r.noise = noise;
  r.osc1.amplitude = static_cast<float>(amplitude);
  r.fade1.position = position;
  return n;
}
#endif  // !TOBRIN_WASM_SIMD_LANES
#endif

#if TOBRIN_AVX2_LANES
// RenderThreeLanes in four-lane AVX2 vectors, for the uses of oscillator 3
// that leave oscillator 2's phase alone (all four lanes look up at once).
// Same stopping rules.
template <int32_t kMode>
TOBRIN_AVX2_KERNEL int32_t RenderThreeLanesAvx2(RunRegisters& r, float* buffer, int32_t count) {
  static_assert(!kPushesOscillator2<kMode>, "oscillator 2's lookup would have to wait for oscillator 3");
  FourLanes lanes;
  LoadFourLanes(lanes, r.osc1, r.fade1, r.osc3, r.fade3, r.osc2, r.fade2);
  const Double4 zero = _mm256_setzero_pd();
  constexpr int kUsedLanes = 7;  // osc1, osc3, osc2; lane 3 copies osc2
  int ended = 0;
  int32_t n = 0;
  while (n < count) {
    Double4 output;
    TableLevel<Double4>(lanes.tables, lanes.sweep.phase, output);
    output = output * lanes.amplitude;
    Sweep<Double4> next;
    AdvanceSweep(lanes.sweep, lanes.curveFactor, next);
    Double4 held;
    Lanes<Double4>::Greater(zero, next.frequency, held);
    if ((Lanes<Double4>::Bits(held) & kUsedLanes) != 0) break;
    lanes.sweep = next;
    lanes.lastOutput = output;

    buffer[n] = MixSample<kAllOscillators, kMode>(static_cast<float>(output[0]), Oscillator3Value<kMode>(output[1]),
                                                  output[2]);
    ++n;

    Double4 endedLanes;
    StepFade(lanes.fade, lanes.amplitude, endedLanes);
    ended = Lanes<Double4>::Bits(endedLanes) & kUsedLanes;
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
#if TOBRIN_TWO_LANES
  if constexpr (kActive == kAllOscillators && !kNoise) {
#if TOBRIN_AVX2_LANES
    if constexpr (!kPushesOscillator2<kMode>) {
      n = RenderUsesAvx2() ? RenderThreeLanesAvx2<kMode>(r, buffer, count) : RenderThreeLanes<kMode>(r, buffer, count);
    } else
#endif
    {
#if TOBRIN_WASM_SIMD_LANES
      n = RenderThreeLanesWasm<kMode>(r, buffer, count);
#else
      n = RenderThreeLanes<kMode>(r, buffer, count);
#endif
    }
    if (r.osc1.active == 0 || r.osc2.active == 0 || r.osc3.active == 0) count = n;
  }
#if TOBRIN_WASM_SIMD_LANES
  if constexpr (kActive == kOsc1 && kNoise) n = RenderNoisePairsWasm(r, buffer, count);
#else
  if constexpr (kActive == kOsc1 && kNoise) n = RenderNoisePairs(r, buffer, count);
  if constexpr (kActive == kOsc1 && !kNoise) n = RenderTablePairs(r, buffer, count);
#endif
#endif
  if (n < count) n += InterleavedSamples<kActive, kNoise, kMode>(r, buffer + n, count - n);

  // Only the running oscillators changed; noise state only in noise runs.
  if constexpr (kRun1) {
    if constexpr (kNoise) {
      voice.noiseState = r.noise.state;
      voice.noiseHold = r.noise.hold;
      voice.active[0] = r.osc1.active;
    } else {
      r.osc1.Store(voice, 0);
    }
    voice.amplitude[0] = r.osc1.amplitude;
    StoreFade(r.fade1, voice, 0);
  }
  if constexpr (kRun2) {
    r.osc2.Store(voice, 1);
    voice.amplitude[1] = r.osc2.amplitude;
    StoreFade(r.fade2, voice, 1);
  }
  if constexpr (kRun3) {
    r.osc3.Store(voice, 2);
    voice.amplitude[2] = r.osc3.amplitude;
    StoreFade(r.fade3, voice, 2);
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

void RenderSamples(VoiceState& voice, float* buffer, int32_t count) {
  // Each run ends when an oscillator ends; the next one continues with the
  // oscillators still active.
  for (int32_t n = 0; n < count;) n += SelectRun(voice)(voice, buffer + n, count - n);
}

void EndRenderCall(VoiceState& voice) {
  if (voice.osc3Mode == kModeFrequencyModulation && voice.active[1] == 0) voice.active[2] = 0;
  if (voice.active[0] == 0 && voice.active[1] == 0 && voice.active[2] == 0) voice.playing = 0;
}

void RenderVoicePart(VoiceState& voice, float* buffer, int32_t count) { RenderSamples(voice, buffer, count); }

void EndRenderVoice(VoiceState& voice) { EndRenderCall(voice); }

bool RenderVoice(VoiceState& voice, float* buffer, int32_t count) {
  if (voice.playing == 0) return false;
  RenderSamples(voice, buffer, count);
  EndRenderCall(voice);
  return true;
}

}  // namespace tobrin
