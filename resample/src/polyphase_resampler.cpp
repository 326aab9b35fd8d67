#include "resample/polyphase_resampler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "dot_products.h"

namespace tobrin::resample {
namespace {

// Samples of room past the window, so the buffer is compacted rarely.
constexpr uint32_t kRoom = 1024;
// Far beyond any window: trailing zeros are counted up to here.
constexpr uint32_t kManyZeros = uint32_t{1} << 30;

// A float's bits (std::bit_cast, which the WebAssembly toolchain's library lacks).
uint32_t FloatBits(float sample) {
  uint32_t bits;
  std::memcpy(&bits, &sample, sizeof bits);
  return bits;
}

bool IsPositiveZero(float sample) { return FloatBits(sample) == 0; }

// The trailing +0.0 samples after `samples` (count > 0) follow `zeros` of them.
uint32_t AddTrailingZeros(uint32_t zeros, const float* samples, unsigned count) {
  if (!IsPositiveZero(samples[count - 1])) return 0;  // a sounding channel, at once
  uint32_t bits = 0;
  for (unsigned i = 0; i < count; ++i) bits |= FloatBits(samples[i]);
  if (bits == 0) return std::min(zeros + count, kManyZeros);
  unsigned last = count;  // one past the last sample that is not +0.0
  while (IsPositiveZero(samples[last - 1])) --last;
  return count - last;
}

// Input samples read before output n of a period counts from its first
// output: floor(n * step / phases).
uint64_t SamplesBefore(uint64_t n, unsigned step, unsigned phases) { return n * step / phases; }

}  // namespace

PolyphaseResampler::PolyphaseResampler() = default;
PolyphaseResampler::~PolyphaseResampler() = default;

bool PolyphaseResampler::Setup(unsigned inputRate, unsigned outputRate, unsigned channels, const FilterShape& shape,
                               DotPath path) {
  taps_ = 0;
  if (inputRate == 0 || outputRate == 0 || channels == 0 || shape.taps == 0 || shape.taps % 8 != 0) return false;
  const unsigned common = std::gcd(inputRate, outputRate);
  const unsigned phases = outputRate / common;
  const unsigned step = inputRate / common;
  if (phases > kMaxPhases) return false;
  // Below a ratio of 1 the filter stops below the output's Nyquist
  // frequency and spans as many output samples as it does above.
  const double scale = std::min(1.0, static_cast<double>(outputRate) / inputRate);
  unsigned taps = shape.taps;
  if (scale < 1.0) taps = (static_cast<unsigned>(static_cast<double>(shape.taps) / scale) + 7) / 8 * 8;
  std::vector<float> rows;
  try {
    rows.assign(static_cast<std::size_t>(phases) * taps, 0.0f);
    table_.assign(rows.size(), 0.0f);
    bufferLength_ = 2 * taps + kRoom;
    samples_.assign(static_cast<std::size_t>(channels) * bufferLength_, 0.0f);
    trailingZeros_.assign(channels, 0);
    cleared_.assign(channels, 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  period_.reset(new (std::nothrow) PeriodStep[phases]);
  if (!period_) return false;
  // Output n of the period sits n * step / phases samples past its first,
  // at phase (n * step) mod phases; its row is stored n-th, so a run reads
  // the table in order.
  FillPolyphaseRows(FilterShape{taps, shape.cutoff, shape.beta}, scale, phases, rows.data());
  // A sum of products of +0.0 ends at -0.0 only where every product is
  // -0.0, that is where no tap of the row is positive.
  zeroRowsGiveZero_ = true;
  for (unsigned n = 0; n < phases; ++n) {
    const float* row = rows.data() + static_cast<std::size_t>(n) * taps;
    zeroRowsGiveZero_ = zeroRowsGiveZero_ && std::any_of(row, row + taps, [](float tap) { return tap > 0.0f; });
  }
  for (unsigned n = 0; n < phases; ++n) {
    const auto phase = static_cast<unsigned>(static_cast<uint64_t>(n) * step % phases);
    std::copy_n(rows.data() + static_cast<std::size_t>(phase) * taps, taps, table_.data() + static_cast<std::size_t>(n) * taps);
    period_[n] = PeriodStep{static_cast<uint32_t>(SamplesBefore(n, step, phases)), n * taps};
  }
  channels_ = channels;
  activeChannels_ = ~uint32_t{0};
  phases_ = phases;
  step_ = step;
  taps_ = taps;
  dotRun_ = path == DotPath::kPortable ? PortableDotRun() : path == DotPath::kBaseline ? BaselineDotRun() : FastestDotRun(taps);
  multiDotRun_ = path == DotPath::kFastest ? FastestMultiDotRun(taps) : nullptr;
  reset();
  return true;
}

void PolyphaseResampler::reset() {
  start_ = 0;
  pending_ = taps_;
  index_ = 0;
  std::fill(trailingZeros_.begin(), trailingZeros_.end(), 0u);
}

void PolyphaseResampler::SetActiveChannels(uint32_t mask) {
  const uint32_t woken = mask & ~activeChannels_;
  activeChannels_ = mask;
  for (unsigned c = 0; c < channels_ && c < 32; ++c) {
    if ((woken >> c & 1u) == 0) continue;
    float* buffer = samples_.data() + static_cast<std::size_t>(c) * bufferLength_;
    std::fill(buffer, buffer + bufferLength_, 0.0f);
    trailingZeros_[c] = kManyZeros;
    cleared_[c] = 1;
  }
}

void PolyphaseResampler::Compact() {
  const uint32_t filled = taps_ - pending_;
  for (unsigned c = 0; c < channels_; ++c) {
    if (cleared_[c] != 0) continue;  // zeros onto zeros
    float* buffer = samples_.data() + static_cast<std::size_t>(c) * bufferLength_;
    std::memmove(buffer, buffer + start_, filled * sizeof(float));
  }
  start_ = 0;
}

bool PolyphaseResampler::AllZero(unsigned channel, unsigned count) const {
  uint32_t bits = 0;
  if (inp_channels != nullptr) {
    const float* from = inp_channels[channel] + inp_offset;
    for (unsigned i = 0; i < count; ++i) bits |= FloatBits(from[i]);
  } else {
    const float* from = inp_data + channel;
    for (unsigned i = 0; i < count; ++i) bits |= FloatBits(from[static_cast<std::size_t>(i) * channels_]);
  }
  return bits == 0;
}

void PolyphaseResampler::Read(unsigned count) {
  if (count == 0) return;
  const uint32_t fill = start_ + taps_ - pending_;
  for (unsigned c = 0; c < channels_; ++c) {
    if (!Active(c)) continue;
    float* buffer = samples_.data() + static_cast<std::size_t>(c) * bufferLength_;
    float* to = buffer + fill;
    uint32_t& zeros = trailingZeros_[c];
    const bool zerosIn = inp_channels != nullptr ? inp_channels[c] == nullptr : inp_data == nullptr;
    // A buffer of zeros that is given zeros stays as it is.
    if (cleared_[c] != 0 && (zerosIn || AllZero(c, count))) {
      zeros = std::min(zeros + count, kManyZeros);
      continue;
    }
    cleared_[c] = 0;
    if (zerosIn) {
      std::fill(to, to + count, 0.0f);
      zeros = std::min(zeros + count, kManyZeros);
    } else {
      if (inp_channels != nullptr) {
        std::memcpy(to, inp_channels[c] + inp_offset, count * sizeof(float));
      } else if (channels_ == 1) {
        std::memcpy(to, inp_data, count * sizeof(float));
      } else {
        const float* from = inp_data + c;
        for (unsigned i = 0; i < count; ++i) to[i] = from[static_cast<std::size_t>(i) * channels_];
      }
      zeros = AddTrailingZeros(zeros, to, count);
    }
    // Once the whole filled window is zeros, the rest of the buffer is made
    // zeros too (it is read only after being written), so that further
    // zeros need not be copied.
    if (skipSilent_ && zeros >= fill + count - start_) {
      std::fill(buffer, buffer + bufferLength_, 0.0f);
      cleared_[c] = 1;
    }
  }
  if (inp_channels != nullptr) {
    inp_offset += count;
  } else if (inp_data != nullptr) {
    inp_data += static_cast<std::size_t>(count) * channels_;
  }
  inp_count -= count;
}

int PolyphaseResampler::process() {
  if (tobrin_resample_process_observer != nullptr) tobrin_resample_process_observer();
  if (taps_ == 0) return 1;
  while (out_count > 0) {
    if (pending_ > 0) {
      // The samples the next output still needs, as far as they are given.
      if (inp_count == 0) break;
      const unsigned count = std::min(pending_, inp_count);
      if (start_ + taps_ - pending_ + count > bufferLength_) Compact();
      Read(count);
      pending_ -= count;
      continue;
    }
    // A run of outputs whose samples are all given and fit the buffer; the
    // samples between them are read before any is computed, which reads
    // nothing that the outputs one at a time would not have read. Outputs
    // are counted from the period's first: the run is first to last.
    const uint64_t first = index_;
    const uint64_t before = period_[index_].offset;
    const uint64_t room = std::min<uint64_t>(inp_count, bufferLength_ - taps_ - start_);
    // The last output whose window ends within the room.
    const uint64_t reachable = ((before + room + 1) * phases_ - 1) / step_;
    const uint64_t last = std::min<uint64_t>(reachable, first + out_count - 1);
    const auto reads = static_cast<unsigned>(SamplesBefore(last, step_, phases_) - before);
    const auto outputs = static_cast<unsigned>(last - first + 1);
    Read(reads);
    if (out_channels != nullptr || out_data != nullptr) {
      DotRunArguments run{nullptr, start_, table_.data(), period_.get(), index_, phases_, step_, outputs, taps_, nullptr, channels_};
      // The run's windows span the last taps + reads samples read.
      const uint32_t span = taps_ + reads;
      const bool skip = skipSilent_ && zeroRowsGiveZero_;
      run.stride = out_channels != nullptr ? 1 : channels_;
      // The channels that need their dot products, several at a time where
      // the path can.
      constexpr unsigned kBatch = 32;
      const float* batchSamples[kBatch];
      float* batchOuts[kBatch];
      unsigned batched = 0;
      const auto flush = [&] {
        if (batched > 1 && multiDotRun_ != nullptr) {
          multiDotRun_(run, batchSamples, batchOuts, batched);
        } else {
          for (unsigned k = 0; k < batched; ++k) {
            run.samples = batchSamples[k];
            run.out = batchOuts[k];
            dotRun_(run);
          }
        }
        batched = 0;
      };
      for (unsigned c = 0; c < channels_; ++c) {
        if (!Active(c)) continue;
        float* out = out_channels != nullptr ? out_channels[c] + out_offset : out_data + c;
        if (skip && trailingZeros_[c] >= span) {
          for (unsigned i = 0; i < outputs; ++i) out[i * run.stride] = 0.0f;
          continue;
        }
        batchSamples[batched] = samples_.data() + static_cast<std::size_t>(c) * bufferLength_;
        batchOuts[batched] = out;
        if (++batched == kBatch) flush();
      }
      flush();
      if (out_channels != nullptr) {
        out_offset += outputs;
      } else {
        out_data += static_cast<std::size_t>(outputs) * channels_;
      }
    }
    out_count -= outputs;
    const uint64_t next = last + 1;
    start_ += static_cast<uint32_t>(SamplesBefore(next, step_, phases_) - before);
    pending_ = static_cast<unsigned>(SamplesBefore(next, step_, phases_) - SamplesBefore(last, step_, phases_));
    index_ = static_cast<unsigned>(next % phases_);
  }
  return 0;
}

}  // namespace tobrin::resample
