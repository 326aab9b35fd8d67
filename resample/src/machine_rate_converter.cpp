#include "resample/machine_rate_converter.h"

#include <cmath>
#include <new>

namespace tobrin::resample {
namespace {

// Reads the zeros before the window's centre tap, so that the first machine
// sample lands on it: half the window less one.
template <class Resampler>
void FillWithZeros(Resampler& resampler) {
  resampler.reset();
  resampler.inp_count = static_cast<unsigned>(resampler.inpsize() / 2 - 1);
  resampler.inp_data = nullptr;  // zeros
  resampler.out_count = 1u << 20;
  resampler.out_data = nullptr;  // discarded; none is produced while it fills
  resampler.process();
  resampler.inp_count = 0;
  resampler.out_count = 0;
}

}  // namespace

std::unique_ptr<MachineRateConverter> MachineRateConverter::Create(double outputRate, unsigned channels) {
  if (!(outputRate >= 1000.0 && outputRate <= 1536000.0)) return nullptr;
  std::unique_ptr<MachineRateConverter> converter(new (std::nothrow) MachineRateConverter);
  if (!converter) return nullptr;
  MachineRateConverter& c = *converter;
  c.ratio_ = outputRate / kMachineRateHz;
  if (std::nearbyint(outputRate) == outputRate) {
    const auto outputHz = static_cast<unsigned>(outputRate);
    c.fixed_.reset(new (std::nothrow) PolyphaseResampler);
    if (!c.fixed_) return nullptr;
    // Refused where the common period is too long for a table of filters.
    if (!c.fixed_->Setup(kMachineRateHz, outputHz, channels, kFixedFilter)) c.fixed_.reset();
  }
  if (!c.fixed_) {
    c.variable_.reset(new (std::nothrow) VResampler);
    if (!c.variable_ || c.variable_->setup(c.ratio_, channels, kVariableHalfLength, kVariableCutoff) != 0) return nullptr;
  }
  c.Prefill();
  return converter;
}

void MachineRateConverter::Prefill() {
  if (fixed_) FillWithZeros(*fixed_);
  if (variable_) FillWithZeros(*variable_);
}

}  // namespace tobrin::resample
