// Small helpers shared by the robustness tests: the loaded module and a
// note that uses all three oscillators.
#pragma once

#include <cstdint>
#include <memory>

#include "params/parameter_block.h"
#include "params/parameter_table.h"
#include "machine_host/machine_host.h"

namespace tobrin_test {

inline std::shared_ptr<tobrin::machine_host::Module> LoadModule() { return tobrin::machine_host::Module::Load(TOBRIN_MODULE_PATH); }

// Writes a loud note for all three oscillators, with oscillator 2 reading
// table `osc2Table` and oscillator 3 in mode `osc3Mode`, into a raw block.
inline void WriteFullNote(tobrin::ParameterBlock& block, uint32_t osc2Table = 1, uint32_t osc3Mode = 2) {
  using tobrin::GroupField;
  using tobrin::GroupParameterIndex;
  tobrin::ClearParameterBlock(block);
  for (std::size_t osc = 1; osc <= tobrin::kOscillatorCount; ++osc) {
    tobrin::WriteParameter(block, GroupParameterIndex(osc, GroupField::StartFrequency), 200 + 150 * static_cast<uint32_t>(osc));
    tobrin::WriteParameter(block, GroupParameterIndex(osc, GroupField::Amplitude), 200);
    tobrin::WriteParameter(block, GroupParameterIndex(osc, GroupField::FadeLength), 20);
  }
  tobrin::WriteParameter(block, tobrin::kF2WaveIndex, osc2Table);
  tobrin::WriteParameter(block, tobrin::kF3ModeIndex, osc3Mode);
  tobrin::WriteParameter(block, tobrin::kTriggerIndex, 128);
}

}  // namespace tobrin_test
