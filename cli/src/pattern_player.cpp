/*
 * Plays a resolved pattern on a module: each voice gets an instance prepared with its own
 * parameter values, and StreamKitPattern does the sequencing and feeds the sink. Instances and
 * voices belong to this call and last until the streaming has returned.
 */
#include "cli/pattern_player.h"

#include <memory>
#include <utility>
#include <vector>

#include "instrument/kit_pattern.h"

namespace tobrin::cli {

StreamedSound StreamPatternOnModule(tobrin::machine_host::Module& module, const ResolvedPattern& resolved,
                                    const SequenceLength& length, SampleSink& sink,
                                    const SequencerProgress& progress, const Kit* kit) {
  std::vector<std::unique_ptr<tobrin::machine_host::Instance>> instances;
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
    // The voice is built on the instance itself, whose address stays the same when the unique_ptr
    // moves into the vector.
    voices.emplace_back(*instance);
    instances.push_back(std::move(instance));
  }
  const int trigger = module.FindParameter("Trigger");
  std::vector<SequencedVoice*> sequenced;
  // Pointers are taken only once the vector is full, since growing it could move the voices. Their
  // order is that of `voiceValues`.
  for (InstanceVoice& voice : voices) sequenced.push_back(&voice);
  return tobrin::instrument::StreamKitPattern(resolved, std::move(sequenced), trigger, kit, length, sink, progress);
}

}  // namespace tobrin::cli
