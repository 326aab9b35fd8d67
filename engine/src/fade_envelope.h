// One step of an oscillator's fade envelope, on fields held in locals.
#pragma once

#include <cstdint>

#include "engine/voice_state.h"

namespace tobrin {

// The fade fields of one oscillator during a render call. position is the
// stored float; the rest do not change during a call and are widened once.
struct FadeRegisters {
  float position;
  double step;
  double end;
  double endTerm;
  double peakAmplitude;
  double norm;

  static FadeRegisters Load(const VoiceState& voice, int k) {
    return {voice.fadePosition[k],
            static_cast<double>(voice.fadeStep[k]),
            static_cast<double>(voice.fadeEnd[k]),
            static_cast<double>(voice.fadeEndTerm[k]),
            static_cast<double>(voice.peakAmplitude[k]),
            static_cast<double>(voice.fadeNorm[k])};
  }
  void Store(VoiceState& voice, int k) const { voice.fadePosition[k] = position; }
};

// fadeShape(x) = 1/(x - 1) + 1/(x + 1) with both quotients taken by one
// two-lane division: the same two IEEE divisions and the same sum as the
// scalar form, in half the time.
inline double FadeShapePaired(double x) {
  using Pair = double __attribute__((vector_size(16)));
  const Pair denominators = {x - 1.0, x + 1.0};
  const Pair quotients = Pair{1.0, 1.0} / denominators;
  return quotients[0] + quotients[1];
}

// Moves the fade on by one sample: clears `active` once the position passes
// the end point, and sets `amplitude` for the next sample (also on the
// sample that ends the fade; 0 from position 1 on).
inline void StepFade(FadeRegisters& fade, float& amplitude, int32_t& active) {
  fade.position = static_cast<float>(fade.step + static_cast<double>(fade.position));
  const double x = fade.position;
  if (x > fade.end) active = 0;
  if (x >= 1.0)
    amplitude = 0.0f;
  else
    amplitude = static_cast<float>((FadeShapePaired(x) + fade.endTerm) * fade.peakAmplitude * fade.norm);
}

}  // namespace tobrin
