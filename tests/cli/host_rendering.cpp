/*
 * Renders reference notes through the host library, each on a new instance of one module that
 * stays loaded between calls.
 */
#include "host_rendering.h"

#include <cstring>

namespace tobrin_test {

std::shared_ptr<tobrin::machine_host::Module> TestModule() {
  static std::shared_ptr<tobrin::machine_host::Module> module = tobrin::machine_host::Module::Load(TOBRIN_MODULE_PATH);
  return module;
}

std::vector<float> HostNote(const std::map<int, int64_t>& changes, int volume, std::size_t maxSamples) {
  auto module = TestModule();
  auto instance = module->CreateInstance();
  instance->Setup();
  instance->ClearBlock();
  for (const tobrin::machine_host::Parameter& p : module->Parameters()) {
    const auto change = changes.find(p.index);
    const int64_t value = change != changes.end() ? change->second : p.defaultValue;
    // A value equal to noValue is left unset, also when it comes from `changes`.
    if (value != p.noValue) instance->SetParameter(p.index, value);
  }
  instance->SetParameter("Trigger", volume);
  instance->ApplyParameters();
  instance->ClearBlock();
  std::vector<float> samples;
  float block[256];
  while (samples.size() < maxSamples && instance->Render(block, 256)) samples.insert(samples.end(), block, block + 256);
  // Whole blocks are appended, so a limit of 300 collects 512 samples and cuts them here.
  if (samples.size() > maxSamples) samples.resize(maxSamples);
  return samples;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts NaNs with identical bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace tobrin_test
