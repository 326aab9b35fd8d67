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
  } catch (const std::bad_alloc&) {
    return false;
  }
  period_.reset(new (std::nothrow) PeriodStep[phases]);
  if (!period_) return false;
  // Output n of the period sits n * step / phases samples past its first,
  // at phase (n * step) mod phases; its row is stored n-th, so a run reads
  // the table in order.
  FillPolyphaseRows(FilterShape{taps, shape.cutoff, shape.beta}, scale, phases, rows.data());
  for (unsigned n = 0; n < phases; ++n) {
    const auto phase = static_cast<unsigned>(static_cast<uint64_t>(n) * step % phases);
    std::copy_n(rows.data() + static_cast<std::size_t>(phase) * taps, taps, table_.data() + static_cast<std::size_t>(n) * taps);
    period_[n] = PeriodStep{static_cast<uint32_t>(SamplesBefore(n, step, phases)), n * taps};
  }
  channels_ = channels;
  phases_ = phases;
  step_ = step;
  taps_ = taps;
  dotRun_ = path == DotPath::kPortable ? PortableDotRun() : path == DotPath::kBaseline ? BaselineDotRun() : FastestDotRun(taps);
  reset();
  return true;
}

void PolyphaseResampler::reset() {
  start_ = 0;
  pending_ = taps_;
  index_ = 0;
}
void PolyphaseResampler::Compact() {
  const uint32_t filled = taps_ - pending_;
  for (unsigned c = 0; c < channels_; ++c) {
    float* buffer = samples_.data() + static_cast<std::size_t>(c) * bufferLength_;
    std::memmove(buffer, buffer + start_, filled * sizeof(float));
  }
  start_ = 0;
}

void PolyphaseResampler::Read(unsigned count) {
  const uint32_t fill = start_ + taps_ - pending_;
  for (unsigned c = 0; c < channels_; ++c) {
    float* to = samples_.data() + static_cast<std::size_t>(c) * bufferLength_ + fill;
    if (inp_data == nullptr) {
      std::fill(to, to + count, 0.0f);
    } else if (channels_ == 1) {
      std::memcpy(to, inp_data, count * sizeof(float));
    } else {
      const float* from = inp_data + c;
      for (unsigned i = 0; i < count; ++i) to[i] = from[static_cast<std::size_t>(i) * channels_];
    }
  }
  if (inp_data != nullptr) inp_data += static_cast<std::size_t>(count) * channels_;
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
    if (out_data != nullptr) {
      DotRunArguments run{nullptr, start_, table_.data(), period_.get(), index_, phases_, step_, outputs, taps_, nullptr, channels_};
      for (unsigned c = 0; c < channels_; ++c) {
        run.samples = samples_.data() + static_cast<std::size_t>(c) * bufferLength_;
        run.out = out_data + c;
        dotRun_(run);
      }
      out_data += static_cast<std::size_t>(outputs) * channels_;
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
