/*
 * Feeds parameter values to the engine in two steps: writes collect in a block, and Apply hands
 * them to the voice together before the next Render.
 */
#include "studio_voice.h"

#include "engine/engine.h"
#include "params/parameter_table.h"

namespace tobrin::studio {

StudioVoice::StudioVoice() {
  ConstructVoice(voice);
  SetupVoice(voice);
  ClearParameterBlock(block);
}

void StudioVoice::Apply() {
  ApplyParameters(voice, block);
  // Otherwise the next Apply would hand over these values again.
  ClearParameterBlock(block);
}

void WriteValues(ParameterBlock& block, const int32_t* values) {
  for (std::size_t i = 0; i < kParameterCount; ++i)
    if (values[i] != kParameters[i].noValue) WriteParameter(block, i, static_cast<uint32_t>(values[i]));
}

EngineVoice::EngineVoice(const tobrin::document::ParameterValues& values) {
  for (std::size_t i = 0; i < kParameterCount; ++i)
    if (values[i] != kParameters[i].noValue) WriteParameter(voice_.block, i, static_cast<uint32_t>(values[i]));
  voice_.Apply();
}

// The block takes only the low 32 bits of the value, so -1 arrives as 0xFFFFFFFF.
void EngineVoice::SetValue(int index, int64_t value) {
  WriteParameter(voice_.block, static_cast<std::size_t>(index), static_cast<uint32_t>(value));
}

bool EngineVoice::Render(float* buffer, int32_t count) { return RenderVoice(voice_.voice, buffer, count); }

}  // namespace tobrin::studio
