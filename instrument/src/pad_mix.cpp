/*
 * Scales a pad's samples and adds them to the outputs that are present, with one set of loops
 * compiled for the baseline processor and, on x86, for AVX as well. MixPad turns the non-null
 * outputs into a table index, so the choice of loop is made once per run and not per sample.
 * Outputs that overlap take a separate route, because the loops promise the compiler that their
 * pointers do not.
 */
#include "pad_mix.h"

#include <algorithm>
#include <cstring>

#include "engine/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#define TOBRIN_PAD_MIX_AVX 1
// No fused multiply-add: AVX alone does not enable it.
#define TOBRIN_PAD_MIX_AVX_TARGET __attribute__((target("avx")))
#else
#define TOBRIN_PAD_MIX_AVX 0
#endif

namespace tobrin::instrument {
namespace {

// The loops, written once; each path compiles them for its own processor.
// The pointers of MixRun never overlap.
template <bool Pad, bool Left, bool Right>
__attribute__((always_inline)) inline void MixRun(const float* __restrict samples, uint32_t count, float* __restrict pad,
                                                  float* __restrict left, float* __restrict right, double leftFactor,
                                                  double rightFactor) {
  for (uint32_t i = 0; i < count; ++i) {
    const float sample = samples[i];
    // Outputs not chosen vanish at compile time, so their null pointers are never touched and the
    // loop has no branch for them.
    if constexpr (Pad) pad[i] = sample;
    // The product is rounded to float before it is added; summing in double would give other bits.
    if constexpr (Left) left[i] += static_cast<float>(static_cast<double>(sample) * leftFactor);
    if constexpr (Right) right[i] += static_cast<float>(static_cast<double>(sample) * rightFactor);
  }
}

__attribute__((always_inline)) inline void ScaleRun(float* __restrict samples, uint32_t count, double scale, double gain) {
  // The order matters: scale * gain computed first as one factor could round differently.
  for (uint32_t i = 0; i < count; ++i) samples[i] = static_cast<float>(static_cast<double>(samples[i]) * scale * gain);
}

// MixRun for one choice of outputs; tables are indexed by the pattern
// pad × 4 + left × 2 + right of those that are written.
using MixFunction = void (*)(const float*, uint32_t, float*, float*, float*, double, double);

template <bool Pad, bool Left, bool Right>
void PlainMix(const float* samples, uint32_t count, float* pad, float* left, float* right, double leftFactor,
              double rightFactor) {
  MixRun<Pad, Left, Right>(samples, count, pad, left, right, leftFactor, rightFactor);
}

#if TOBRIN_PAD_MIX_AVX
// MixRun is forced inline so that its loop is compiled with this function's target; called out of
// line it would keep the baseline instructions.
template <bool Pad, bool Left, bool Right>
TOBRIN_PAD_MIX_AVX_TARGET void AvxMix(const float* samples, uint32_t count, float* pad, float* left, float* right,
                                      double leftFactor, double rightFactor) {
  MixRun<Pad, Left, Right>(samples, count, pad, left, right, leftFactor, rightFactor);
}

TOBRIN_PAD_MIX_AVX_TARGET void AvxScale(float* samples, uint32_t count, double scale, double gain) {
  ScaleRun(samples, count, scale, gain);
}
#endif

// Entry 5, for example, is pad 4 + right 1, hence <true, false, true>. Entry 0 is null, so a
// caller must rule out the empty pattern first.
#define TOBRIN_MIX_TABLE(name)                                                                       \
  constexpr MixFunction name##Table[8] = {nullptr,                  name<false, false, true>,        \
                                          name<false, true, false>, name<false, true, true>,         \
                                          name<true, false, false>, name<true, false, true>,         \
                                          name<true, true, false>,  name<true, true, true>}

TOBRIN_MIX_TABLE(PlainMix);
#if TOBRIN_PAD_MIX_AVX
TOBRIN_MIX_TABLE(AvxMix);
#endif
#undef TOBRIN_MIX_TABLE

// The ranges are half-open: with count 64, b == a + 64 is no overlap, b == a + 63 is one. A null
// output overlaps nothing.
bool Overlap(const float* a, const float* b, uint32_t count) {
  return a != nullptr && b != nullptr && a < b + count && b < a + count;
}

#if TOBRIN_PAD_MIX_AVX
// The engine's choice of its vector paths (tests turn them off).
bool UseAvx() { return RenderUsesAvx2(); }
#endif

}  // namespace

void ScalePad(float* samples, uint32_t count, float scale, double gain) {
#if TOBRIN_PAD_MIX_AVX
  if (UseAvx()) {
    AvxScale(samples, count, static_cast<double>(scale), gain);
    return;
  }
#endif
  ScaleRun(samples, count, static_cast<double>(scale), gain);
}

void MixPad(const float* samples, uint32_t count, float* pad, float* left, float* right, double leftFactor,
            double rightFactor) {
  if (count == 0) return;
  // Only the outputs are compared with each other; samples must not share memory with them.
  if (Overlap(pad, left, count) || Overlap(pad, right, count) || Overlap(left, right, count)) {
    // Shared buffers: each step over the whole run in turn.
    if (pad != nullptr) std::copy(samples, samples + count, pad);
    // With a single output per call, MixRun's promise holds again. If left and right are one
    // buffer, a sample of 1.0 with factors 0.5 and 0.25 adds 0.5, then 0.25.
    if (left != nullptr) PlainMix<false, true, false>(samples, count, nullptr, left, nullptr, leftFactor, 0.0);
    if (right != nullptr) PlainMix<false, false, true>(samples, count, nullptr, nullptr, right, 0.0, rightFactor);
    return;
  }
  const unsigned pattern = (pad != nullptr ? 4u : 0u) | (left != nullptr ? 2u : 0u) | (right != nullptr ? 1u : 0u);
  // Index 0 would call through the null entry.
  if (pattern == 0) return;
#if TOBRIN_PAD_MIX_AVX
  if (UseAvx()) {
    AvxMixTable[pattern](samples, count, pad, left, right, leftFactor, rightFactor);
    return;
  }
#endif
  PlainMixTable[pattern](samples, count, pad, left, right, leftFactor, rightFactor);
}

void ZeroFloats(float* out, uint32_t count) {
  // memset must not be given a null pointer even for zero bytes, so an empty run skips it.
  if (count != 0) std::memset(out, 0, count * sizeof(float));
}

}  // namespace tobrin::instrument
