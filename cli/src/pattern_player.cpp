#include "cli/pattern_player.h"

#include <memory>
#include <vector>

#include "instrument/pad_voice.h"

namespace tobrin_cli {

StreamedSound StreamPatternOnModule(machine_host::Module& module, const ResolvedPattern& resolved,
                                    const SequenceLength& length, SampleSink& sink,
                                    const SequencerProgress& progress, const Kit* kit) {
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
  const int trigger = module.FindParameter("Trigger");
  std::vector<SequencedVoice*> sequenced;
  for (InstanceVoice& voice : voices) sequenced.push_back(&voice);
  std::vector<tobrin::instrument::ChokeGroup> chokeGroups(kit != nullptr ? kit->chokeGroups.size() : 0);
  std::vector<std::unique_ptr<tobrin::instrument::PadVoice>> pads;
  for (std::size_t v = 0; v < sequenced.size(); ++v) {
    const int pad = resolved.pattern->voices[v].pad;
    if (kit == nullptr || pad < 0) continue;
    const KitPad& kitPad = kit->pads[static_cast<std::size_t>(pad)];
    tobrin::instrument::ChokeGroup* group = kitPad.chokeGroup < 0 ? nullptr : &chokeGroups[static_cast<std::size_t>(kitPad.chokeGroup)];
    pads.push_back(std::make_unique<tobrin::instrument::PadVoice>(*sequenced[v], trigger, kitPad.Gain(), group));
    sequenced[v] = pads.back().get();
  }

  return StreamPattern(resolved, sequenced, trigger, length, sink, progress);
}

}  // namespace tobrin_cli
