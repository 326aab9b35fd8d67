// The studio's voices: the engine driven the way a host drives the module
// (a set-up voice; values into the block, then ApplyParameters; then
// Render), calling the engine as the module's instance class does.
#pragma once

#include <cstdint>

#include "document/pattern_sequencer.h"
#include "document/voice_values.h"
#include "engine/voice_state.h"
#include "params/parameter_block.h"

namespace tobrin::studio {

// One voice and the block through which its values arrive.
struct StudioVoice {
  VoiceState voice;
  ParameterBlock block;

  StudioVoice();
  // ApplyParameters on the block, then clears it for the next change.
  void Apply();
};

// Writes every value (one int32 per parameter, host order) that is not its
// parameter's no-value mark.
void WriteValues(ParameterBlock& block, const int32_t* values);

// A studio voice as the document library's sequencer drives it.
class EngineVoice final : public tobrin::document::SequencedVoice {
 public:
  // Sets up the voice with its start values applied, as the tool sets up
  // a module instance for a pattern's voice.
  explicit EngineVoice(const tobrin::document::ParameterValues& values);
  void SetValue(int index, int64_t value) override;
  void Apply() override { voice_.Apply(); }
  bool Render(float* buffer, int32_t count) override;

 private:
  StudioVoice voice_;
};

}  // namespace tobrin::studio
