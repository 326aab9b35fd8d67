// One step of an oscillator's fade envelope, as lane templates
// (lane_operations.h) that every render path uses.
#pragma once

#include <type_traits>

#include "engine/fade.h"
#include "engine/voice_state.h"
#include "lane_operations.h"

namespace tobrin {

// The fade fields of each lane during a render call. position holds the
// stored float; the rest do not change during a call and are widened once.
template <class V>
struct FadeLanes {
  typename Lanes<V>::Stored position;
  V step;
  V end;
  V endTerm;
  V peakAmplitude;
  V norm;
};

// A fade position one step on, rounded to float as it is stored.
template <class V>
inline void MoveFadePosition(const V& step, typename Lanes<V>::Stored& position) {
#if defined(__wasm__)
  // step holds a float. Two floats' sum rounded once to float is their
  // double sum rounded to float (a double carries more than twice a float's
  // digits), so WebAssembly adds in float: one instruction on the chain from
  // sample to sample instead of widening, adding and rounding.
  if constexpr (std::is_same_v<V, double>) {
    position = static_cast<float>(step) + position;
    return;
  }
#endif
  const V moved = step + Lanes<V>::Widen(position);
  Lanes<V>::Keep(moved, position);
}

// The gain a fade sets at `position` for the next sample, rounded to float:
// (fadeShape(x) + endTerm) x peakAmplitude x norm, for positions the caller
// knows are below 1.
template <class V>
inline void FadeGainBelowOne(const FadeLanes<V>& fade, const V& position, V& gain) {
  V shape;
  FadeShapeLanes(position, shape);
  gain = (shape + fade.endTerm) * fade.peakAmplitude * fade.norm;
  Lanes<V>::RoundToFloat(gain);
}

// FadeGain for any position: 0 from 1 on. Lanes at or beyond 1 take the
// curve at 0 instead, whose value is then discarded, so that no lane
// divides by zero.
template <class V>
inline void FadeGain(const FadeLanes<V>& fade, const V& position, V& gain) {
  typename Lanes<V>::Mask beyond;
  Lanes<V>::AtLeast(position, 1.0, beyond);
  V x = position;
  Lanes<V>::ZeroWhere(beyond, x);
  FadeGainBelowOne(fade, x, gain);
  Lanes<V>::ZeroWhere(beyond, gain);
}

// Moves each lane's fade on by one sample and sets its gain for the next
// sample (also on the sample that ends the fade). `ended` tells the lanes
// whose position has passed the end point: their oscillators end.
template <class V>
inline void StepFade(FadeLanes<V>& fade, V& amplitude, typename Lanes<V>::Mask& ended) {
  MoveFadePosition(fade.step, fade.position);
  FadeGain(fade, Lanes<V>::Widen(fade.position), amplitude);
  Lanes<V>::Greater(Lanes<V>::Widen(fade.position), fade.end, ended);
}

// StepFade for lanes that also hold the position as floats (`position`, and
// the step as floats in `step`): one float addition moves it, as in
// FloatSweep, and fade.position gets its double. kBelowOne: every position
// is known to be below 1 (FadeGainBelowOne).
template <class V, bool kBelowOne = false>
inline void StepFadeInFloats(FadeLanes<V>& fade, const typename Lanes<V>::Floats& step,
                             typename Lanes<V>::Floats& position, V& amplitude, typename Lanes<V>::Mask& ended) {
  Lanes<V>::AddFloats(step, position, position);
  Lanes<V>::FromFloats(position, fade.position);
  if constexpr (kBelowOne)
    FadeGainBelowOne(fade, fade.position, amplitude);
  else
    FadeGain(fade, fade.position, amplitude);
  Lanes<V>::Greater(fade.position, fade.end, ended);
}

// The fade of oscillator k as a single lane.
inline FadeLanes<double> LoadFade(const VoiceState& voice, int k) {
  return {voice.fadePosition[k],                    static_cast<double>(voice.fadeStep[k]),
          static_cast<double>(voice.fadeEnd[k]),      static_cast<double>(voice.fadeEndTerm[k]),
          static_cast<double>(voice.peakAmplitude[k]), static_cast<double>(voice.fadeNorm[k])};
}
inline void StoreFade(const FadeLanes<double>& fade, VoiceState& voice, int k) {
  voice.fadePosition[k] = fade.position;
}

}  // namespace tobrin
