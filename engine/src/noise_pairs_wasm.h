// Oscillator 1 alone as noise, two samples at a time, in WebAssembly
// SIMD128: the loop of render_loop.cpp (RenderNoisePairs) shaped for the
// code V8 makes of it, with the same IEEE operations on the same values, so
// the same samples and state bit for bit. As in three_lanes_wasm.h: the
// loop's constants sit in a block in memory that the compiler cannot see
// through (V8 would build each again at every use); the fade positions and
// gains, which hold floats, are compared, zeroed and carried in float
// lanes; the two noise values widen in one instruction.
//
// Compiled where TOBRIN_WASM_SIMD_LANES.
#pragma once

#include "render_paths.h"

#if TOBRIN_WASM_SIMD_LANES
#include <wasm_simd128.h>

#include <cstdint>

#include "fade_envelope.h"
#include "oscillator_lanes.h"
#include "sample_mix.h"

namespace tobrin {

// What the noise loop reads but never changes.
struct alignas(16) NoisePairBlock {
  v128_t one;
  v128_t endTerm;
  v128_t peakAmplitude;
  v128_t norm;
  v128_t oneFloats;
  v128_t endFloats;
  float step;
};

// RenderNoisePairs in the form above: stops before a pair in which the fade
// passes its end (the interleaved order renders that one). Returns the
// samples written. `Run` is the render loop's RunRegisters.
template <class Run>
TOBRIN_LANE_KERNEL int32_t RenderNoisePairsWasm(Run& r, float* buffer, int32_t count) {
  const FadeLanes<double>& fade = r.fade1;
  NoisePairBlock block;
  block.one = wasm_f64x2_splat(1.0);
  block.endTerm = wasm_f64x2_splat(fade.endTerm);
  block.peakAmplitude = wasm_f64x2_splat(fade.peakAmplitude);
  block.norm = wasm_f64x2_splat(fade.norm);
  // The fade's end and step hold floats (LoadFade widens them).
  block.oneFloats = wasm_f32x4_splat(1.0f);
  block.endFloats = wasm_f32x4_splat(static_cast<float>(fade.end));
  block.step = static_cast<float>(fade.step);
  // From here on the compiler knows nothing of the block's contents.
  NoisePairBlock* opaque = &block;
  __asm__("" : "+r"(opaque) : : "memory");
  const NoisePairBlock& k = *opaque;

  NoiseSource noise = r.noise;
  // Lane 1: the gain for the next sample.
  v128_t gains = wasm_f32x4_splat(r.osc1.amplitude);
  float position = fade.position;
  int32_t n = 0;
  while (n + 2 <= count) {
    // The two fade steps (MoveFadePosition).
    const float firstPosition = k.step + position;
    const float secondPosition = k.step + firstPosition;
    const v128_t positions = wasm_f32x4_make(firstPosition, secondPosition, 0.0f, 0.0f);
    if ((wasm_i32x4_bitmask(wasm_f32x4_gt(positions, k.endFloats)) & 3u) != 0) break;
    // The gains the two steps set (FadeGain). Sample n is made with the
    // gain now, sample n + 1 with the first new one.
    const v128_t beyond = wasm_f32x4_ge(positions, k.oneFloats);
    const v128_t x = wasm_f64x2_promote_low_f32x4(wasm_v128_andnot(positions, beyond));
    const v128_t shape = wasm_f64x2_add(wasm_f64x2_div(k.one, wasm_f64x2_sub(x, k.one)),
                                        wasm_f64x2_div(k.one, wasm_f64x2_add(x, k.one)));
    const v128_t gain = wasm_f64x2_mul(wasm_f64x2_mul(wasm_f64x2_add(shape, k.endTerm), k.peakAmplitude), k.norm);
    const v128_t newGains = wasm_v128_andnot(wasm_f32x4_demote_f64x2_zero(gain), beyond);
    const int32_t value0 = noise.Next();
    const int32_t value1 = noise.Next();
    // NoiseOutput: each value times its gain.
    // (The empty asm keeps the vector conversion: the compiler would
    // otherwise convert each value on its own and put the two together.)
    v128_t values = wasm_i32x4_make(value0, value1, 0, 0);
    __asm__("" : "+r"(values));
    const v128_t sampleGains = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(gains, newGains, 1, 4, 2, 3));
    const v128_t output = wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(values), sampleGains);
    wasm_v128_store64_lane(buffer + n, DemoteToFloats(AsDoubles(output)), 0);
    gains = newGains;
    position = secondPosition;
    n += 2;
  }
  r.noise = noise;
  r.osc1.amplitude = wasm_f32x4_extract_lane(gains, 1);
  r.fade1.position = position;
  return n;
}

}  // namespace tobrin

#endif  // TOBRIN_WASM_SIMD_LANES
