#include "cli/pattern_player.h"

#include <memory>
#include <vector>

namespace tobrin_cli {

StreamedSound StreamPatternOnModule(machine_host::Module& module, const ResolvedPattern& resolved,
                                    const SequenceLength& length, SampleSink& sink,
                                    const SequencerProgress& progress) {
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
  return StreamPattern(resolved, sequenced, module.FindParameter("Trigger"), length, sink, progress);
}

}  // namespace tobrin_cli
