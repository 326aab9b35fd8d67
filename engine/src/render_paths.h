// Which render paths this build compiles, decided here once for every engine
// source. Every path does the same IEEE operations in the same order, so all
// give the same samples bit for bit; they differ only in speed.
//
//   TOBRIN_SSE2_LANES  the two-lane SSE2 paths: x86 builds whose compiler
//                      targets SSE2 (every x86-64 build, and 32-bit x86 built
//                      with SSE2 as the project requires)
//   TOBRIN_AVX2_LANES  the four-lane AVX2 paths, taken at run time where the
//                      processor has AVX2 (RenderUsesAvx2): x86-64 with GCC
//                      or Clang
//   TOBRIN_AVX512_LANES  the eight-lane AVX-512 paths of RenderVoices,
//                      taken at run time where the processor has AVX-512F
//                      and the system saves its registers (RenderUsesAvx512):
//                      x86-64 with GCC or Clang, in builds that ask for them
//                      (CMake: TOBRIN_AVX512_RENDER=ON)
//   TOBRIN_CPUID       the processor can be asked what it supports
//   TOBRIN_WASM_SIMD_LANES  the same two-lane paths in WebAssembly SIMD128:
//                      WebAssembly builds compiled with -msimd128
//   TOBRIN_TWO_LANES   either two-lane type
//
// With TOBRIN_PORTABLE_RENDER defined (CMake: TOBRIN_NATIVE_RENDER=OFF), and
// on every other processor (WebAssembly without SIMD128, Arm), only the
// portable path is compiled and no x86 or SIMD128 header is included.
#pragma once

#include "params/cpu_features.h"

#define TOBRIN_CPUID TOBRIN_HAS_CPUID

#if TOBRIN_CPUID && defined(__SSE2__) && !defined(TOBRIN_PORTABLE_RENDER)
#define TOBRIN_SSE2_LANES 1
#else
#define TOBRIN_SSE2_LANES 0
#endif

#if TOBRIN_SSE2_LANES && defined(__x86_64__)
#define TOBRIN_AVX2_LANES 1
#else
#define TOBRIN_AVX2_LANES 0
#endif

#if TOBRIN_AVX2_LANES && defined(TOBRIN_WITH_AVX512_RENDER)
#define TOBRIN_AVX512_LANES 1
#else
#define TOBRIN_AVX512_LANES 0
#endif

#if defined(__wasm_simd128__) && !defined(TOBRIN_PORTABLE_RENDER)
#define TOBRIN_WASM_SIMD_LANES 1
#else
#define TOBRIN_WASM_SIMD_LANES 0
#endif

#if TOBRIN_SSE2_LANES || TOBRIN_WASM_SIMD_LANES
#define TOBRIN_TWO_LANES 1
#else
#define TOBRIN_TWO_LANES 0
#endif
