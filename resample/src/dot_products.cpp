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
  const float* Window() const { return run_.samples + WindowStart(); }
  // Where the window starts in the samples' buffer.
  uint32_t WindowStart() const { return base_ + run_.period[index_].offset; }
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

// `Channels` (1 to 4) channels side by side: each output's row of taps is
// loaded once for all of them, and their reductions are done together, lane
// k for channel k, with the same additions as ReduceQuad.
template <unsigned Taps, unsigned Channels>
TOBRIN_RESAMPLE_AVX void AvxGroupRun(const DotRunArguments& run, const float* const* samples, float* const* outs) {
  const unsigned taps = Taps != 0 ? Taps : run.taps;
  OutputCursor cursor(run);
  for (unsigned i = 0; i < run.count; ++i, cursor.Next()) {
    const uint32_t at = cursor.WindowStart();
    const float* c = cursor.Row();
    __m256 sum[Channels];
    const __m256 first = _mm256_loadu_ps(c);
#pragma GCC unroll 4
    for (unsigned k = 0; k < Channels; ++k) sum[k] = _mm256_mul_ps(_mm256_loadu_ps(samples[k] + at), first);
#pragma GCC unroll 8
    for (unsigned j = 8; j < taps; j += 8) {
      const __m256 row = _mm256_loadu_ps(c + j);
#pragma GCC unroll 4
      for (unsigned k = 0; k < Channels; ++k)
        sum[k] = _mm256_add_ps(sum[k], _mm256_mul_ps(_mm256_loadu_ps(samples[k] + at + j), row));
    }
    // q[k]: channel k's partial sums of lanes l and l + 4 (q0 ... q3).
    __m128 q[4];
#pragma GCC unroll 4
    for (unsigned k = 0; k < 4; ++k)
      q[k] = k < Channels ? _mm_add_ps(_mm256_castps256_ps128(sum[k]), _mm256_extractf128_ps(sum[k], 1)) : _mm_setzero_ps();
    // Transposed, t[l] holds every channel's q_l: (q0 + q2) + (q1 + q3) lane by lane.
    const __m128 low01 = _mm_unpacklo_ps(q[0], q[1]), high01 = _mm_unpackhi_ps(q[0], q[1]);
    const __m128 low23 = _mm_unpacklo_ps(q[2], q[3]), high23 = _mm_unpackhi_ps(q[2], q[3]);
    const __m128 t0 = _mm_movelh_ps(low01, low23), t1 = _mm_movehl_ps(low23, low01);
    const __m128 t2 = _mm_movelh_ps(high01, high23), t3 = _mm_movehl_ps(high23, high01);
    alignas(16) float values[4];
    _mm_store_ps(values, _mm_add_ps(_mm_add_ps(t0, t2), _mm_add_ps(t1, t3)));
    const std::size_t place = i * run.stride;
#pragma GCC unroll 4
    for (unsigned k = 0; k < Channels; ++k) outs[k][place] = values[k];
  }
}

// Eight channels side by side, as AvxGroupRun does four: channels k and
// k + 4 share a vector in the reduction, one in each half.
template <unsigned Taps>
TOBRIN_RESAMPLE_AVX void AvxOctetRun(const DotRunArguments& run, const float* const* samples, float* const* outs) {
  const unsigned taps = Taps != 0 ? Taps : run.taps;
  OutputCursor cursor(run);
  for (unsigned i = 0; i < run.count; ++i, cursor.Next()) {
    const uint32_t at = cursor.WindowStart();
    const float* c = cursor.Row();
    __m256 sum[8];
    const __m256 first = _mm256_loadu_ps(c);
#pragma GCC unroll 8
    for (unsigned k = 0; k < 8; ++k) sum[k] = _mm256_mul_ps(_mm256_loadu_ps(samples[k] + at), first);
#pragma GCC unroll 8
    for (unsigned j = 8; j < taps; j += 8) {
      const __m256 row = _mm256_loadu_ps(c + j);
#pragma GCC unroll 8
      for (unsigned k = 0; k < 8; ++k)
        sum[k] = _mm256_add_ps(sum[k], _mm256_mul_ps(_mm256_loadu_ps(samples[k] + at + j), row));
    }
    // q[k]: channel k's q0 ... q3 in the low half, channel k + 4's in the high.
    __m256 q[4];
#pragma GCC unroll 4
    for (unsigned k = 0; k < 4; ++k)
      q[k] = _mm256_add_ps(_mm256_permute2f128_ps(sum[k], sum[k + 4], 0x20), _mm256_permute2f128_ps(sum[k], sum[k + 4], 0x31));
    const __m256 low01 = _mm256_unpacklo_ps(q[0], q[1]), high01 = _mm256_unpackhi_ps(q[0], q[1]);
    const __m256 low23 = _mm256_unpacklo_ps(q[2], q[3]), high23 = _mm256_unpackhi_ps(q[2], q[3]);
    const __m256 t0 = _mm256_shuffle_ps(low01, low23, 0x44), t1 = _mm256_shuffle_ps(low01, low23, 0xEE);
    const __m256 t2 = _mm256_shuffle_ps(high01, high23, 0x44), t3 = _mm256_shuffle_ps(high01, high23, 0xEE);
    alignas(32) float values[8];
    _mm256_store_ps(values, _mm256_add_ps(_mm256_add_ps(t0, t2), _mm256_add_ps(t1, t3)));
    const std::size_t place = i * run.stride;
#pragma GCC unroll 8
    for (unsigned k = 0; k < 8; ++k) outs[k][place] = values[k];
  }
}

// Groups of eight, then of four, then the rest.
template <unsigned Taps>
TOBRIN_RESAMPLE_AVX void AvxMultiRun(const DotRunArguments& run, const float* const* samples, float* const* outs,
                                     unsigned channels) {
  unsigned k = 0;
  for (; k + 8 <= channels; k += 8) AvxOctetRun<Taps>(run, samples + k, outs + k);
  for (; k + 4 <= channels; k += 4) AvxGroupRun<Taps, 4>(run, samples + k, outs + k);
  switch (channels - k) {
    case 3: AvxGroupRun<Taps, 3>(run, samples + k, outs + k); break;
    case 2: AvxGroupRun<Taps, 2>(run, samples + k, outs + k); break;
    case 1: AvxGroupRun<Taps, 1>(run, samples + k, outs + k); break;
    default: break;
  }
}

#endif

}  // namespace

MultiDotRun FastestMultiDotRun(unsigned taps) {
#if TOBRIN_RESAMPLE_X86
  if (CpuHasAvx()) {
    switch (taps) {
      case 32: return AvxMultiRun<32>;
      case 40: return AvxMultiRun<40>;
      case 48: return AvxMultiRun<48>;
      default: return AvxMultiRun<0>;
    }
  }
#else
  (void)taps;
#endif
  return nullptr;
}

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
