// The kit player's innermost loops: a pad's samples scaled to the host's
// level and mixed into the stereo pair. Every path computes each sample
// with the same double-precision operations in the same order, so all give
// the same bits; the vector paths only do several samples at once.
// Real-time safe.
#pragma once

#include <cstdint>

namespace tobrin::instrument {

// samples[i] = float(double(samples[i]) * double(scale) * gain), for i < count.
void ScalePad(float* samples, uint32_t count, float scale, double gain);

// For i < count: pad[i] = samples[i] where pad is not null, then
// left[i] += float(double(samples[i]) * leftFactor) and the same for right,
// each where not null. Any of pad, left and right may be the same buffer
// (a host may hand several outputs one buffer); the result is then that of
// those three steps done one after the other over the whole run.
void MixPad(const float* samples, uint32_t count, float* pad, float* left, float* right, double leftFactor,
            double rightFactor);

// Zeros at out[0, count).
void ZeroFloats(float* out, uint32_t count);

}  // namespace tobrin::instrument
