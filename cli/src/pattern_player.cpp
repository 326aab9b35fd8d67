#include "cli/pattern_player.h"

#include <memory>
#include <vector>

#include "cli/progress_bar.h"

namespace tobrin_cli {

RenderedSound PlayPattern(machine_host::Module& module, const ResolvedPattern& resolved, int64_t maxSamples) {
  std::vector<std::unique_ptr<machine_host::Instance>> instances;
  std::vector<InstanceVoice> voices;
  instances.reserve(resolved.voiceValues.size());
  voices.reserve(resolved.voiceValues.size());
  for (const ParameterValues& values : resolved.voiceValues) {
    auto instance = module.CreateInstance();
    instance->Setup();
    instance->ClearBlock();
    WriteValues(*instance, values);
    instance->ApplyParameters();
    instance->ClearBlock();
    voices.emplace_back(*instance);
    instances.push_back(std::move(instance));
  }
  std::vector<SequencedVoice*> sequenced;
  for (InstanceVoice& voice : voices) sequenced.push_back(&voice);

  ProgressBar bar("playing", ExpectedSamples(*resolved.pattern, maxSamples));
  SequencedSound sound = SequencePattern(resolved, sequenced, module.FindParameter("Trigger"), maxSamples,
                                         [&bar](int64_t done) { bar.Update(done); });
  return RenderedSound{std::move(sound.samples), sound.cut};
}

}  // namespace tobrin_cli
