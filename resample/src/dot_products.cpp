#include "dot_products.h"

#include "params/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOBRIN_RESAMPLE_X86 1
#else
#define TOBRIN_RESAMPLE_X86 0
#endif

namespace tobrin::resample {
namespace {

// Walks the outputs of a run in order: each one's window and row of taps.
// Integer work only, so every path's loop shares it.
class OutputCursor {
 public:
  explicit OutputCursor(const DotRunArguments& run)
      : run_(run), index_(run.index), base_(run.start - run.period[run.index].offset) {}
  const float* Window() const { return run_.samples + (base_ + run_.period[index_].offset); }
  const float* Row() const { return run_.table + run_.period[index_].row; }
  void Next() {
    if (++index_ == run_.phases) {
      index_ = 0;
      base_ += run_.step;
    }
  }

 private:
  const DotRunArguments& run_;
  unsigned index_;
  // The period's first window; unsigned arithmetic wraps back on adding.
  uint32_t base_;
};

// The one reduction of the eight partial sums.
inline float Reduce(const float p[8]) {
  const float q0 = p[0] + p[4];
  const float q1 = p[1] + p[5];
  const float q2 = p[2] + p[6];
  const float q3 = p[3] + p[7];
  return (q0 + q2) + (q1 + q3);
}

void PortableRun(const DotRunArguments& run) {
  OutputCursor cursor(run);
  for (unsigned i = 0; i < run.count; ++i, cursor.Next()) {
    const float* x = cursor.Window();
    const float* c = cursor.Row();
    float p[8];
    for (unsigned l = 0; l < 8; ++l) p[l] = x[l] * c[l];
    for (unsigned j = 8; j < run.taps; j += 8)
      for (unsigned l = 0; l < 8; ++l) p[l] += x[j + l] * c[j + l];
    run.out[i * run.stride] = Reduce(p);
  }
}

#if TOBRIN_RESAMPLE_X86

#if defined(__i386__) && !defined(__SSE2__)
#define TOBRIN_RESAMPLE_SSE2 __attribute__((target("sse2")))
#else
#define TOBRIN_RESAMPLE_SSE2
#endif
// No fused multiply-add: AVX alone does not enable it.
#define TOBRIN_RESAMPLE_AVX __attribute__((target("avx")))

// The partial sums of lanes l and l + 4 (q0 ... q3), reduced as Reduce does.
TOBRIN_RESAMPLE_SSE2 inline float ReduceQuad(__m128 q) {
  const __m128 r = _mm_add_ps(q, _mm_movehl_ps(q, q));              // q0 + q2, q1 + q3
  return _mm_cvtss_f32(_mm_add_ss(r, _mm_shuffle_ps(r, r, 0x55)));  // (q0 + q2) + (q1 + q3)
}

TOBRIN_RESAMPLE_SSE2 void Sse2Run(const DotRunArguments& run) {
  OutputCursor cursor(run);
  for (unsigned i = 0; i < run.count; ++i, cursor.Next()) {
    const float* x = cursor.Window();
    const float* c = cursor.Row();
    __m128 low = _mm_mul_ps(_mm_loadu_ps(x), _mm_loadu_ps(c));
    __m128 high = _mm_mul_ps(_mm_loadu_ps(x + 4), _mm_loadu_ps(c + 4));
    for (unsigned j = 8; j < run.taps; j += 8) {
      low = _mm_add_ps(low, _mm_mul_ps(_mm_loadu_ps(x + j), _mm_loadu_ps(c + j)));
      high = _mm_add_ps(high, _mm_mul_ps(_mm_loadu_ps(x + j + 4), _mm_loadu_ps(c + j + 4)));
    }
    run.out[i * run.stride] = ReduceQuad(_mm_add_ps(low, high));
  }
}

// `Taps` fixes the length so the loop unrolls; 0 takes run.taps.
template <unsigned Taps>
TOBRIN_RESAMPLE_AVX void AvxRun(const DotRunArguments& run) {
  const unsigned taps = Taps != 0 ? Taps : run.taps;
  OutputCursor cursor(run);
  for (unsigned i = 0; i < run.count; ++i, cursor.Next()) {
    const float* x = cursor.Window();
    const float* c = cursor.Row();
    __m256 sum = _mm256_mul_ps(_mm256_loadu_ps(x), _mm256_loadu_ps(c));
#pragma GCC unroll 8
    for (unsigned j = 8; j < taps; j += 8) sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(x + j), _mm256_loadu_ps(c + j)));
    run.out[i * run.stride] = ReduceQuad(_mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1)));
  }
}

#endif

}  // namespace

DotRun PortableDotRun() { return PortableRun; }

DotRun BaselineDotRun() {
#if TOBRIN_RESAMPLE_X86
  if (CpuHasSse2()) return Sse2Run;
#endif
  return PortableRun;
}

DotRun FastestDotRun(unsigned taps) {
#if TOBRIN_RESAMPLE_X86
  if (CpuHasAvx()) {
    switch (taps) {
      case 32: return AvxRun<32>;
      case 40: return AvxRun<40>;
      case 48: return AvxRun<48>;
      default: return AvxRun<0>;
    }
  }
#else
  (void)taps;
#endif
  return BaselineDotRun();
}

}  // namespace tobrin::resample
