// The document library's parameter lists and voices, for a module loaded
// through the host library.
#pragma once

#include <cstdint>

#include "cli/document_names.h"
#include "document/pattern_sequencer.h"
#include "machine_host/machine_host.h"

namespace tobrin::cli {

// The parameters as `module` describes them.
ParameterList ModuleParameters(const tobrin::machine_host::Module& module);

// Writes the values that are not the parameter's no-value mark into the
// instance's block (the rest of the block is left as it is).
void WriteValues(tobrin::machine_host::Instance& instance, const ParameterValues& values);

// A module instance as a sequencer voice.
class InstanceVoice final : public SequencedVoice {
 public:
  explicit InstanceVoice(tobrin::machine_host::Instance& instance) : instance_(instance) {}
  void SetValue(int index, int64_t value) override { instance_.SetParameter(index, value); }
  void Apply() override {
    instance_.ApplyParameters();
    instance_.ClearBlock();
  }
  bool Render(float* buffer, int32_t count) override { return instance_.Render(buffer, count); }

 private:
  tobrin::machine_host::Instance& instance_;
};

}  // namespace tobrin::cli
