/*
 * Puts a PadVoice in front of each voice that plays a kit pad and passes the changed list to
 * StreamPattern, which calls the wrappers like any other voice.
 */
#include "instrument/kit_pattern.h"

#include <memory>

#include "instrument/pad_voice.h"

namespace tobrin::instrument {

namespace doc = tobrin::document;

doc::StreamedSound StreamKitPattern(const doc::ResolvedPattern& resolved, std::vector<doc::SequencedVoice*> voices,
                                    int triggerIndex, const doc::Kit* kit, const doc::SequenceLength& length,
                                    doc::SampleSink& sink, const doc::SequencerProgress& progress) {
  // Sized once, before the loop: each PadVoice keeps a pointer to its group, so the vector must
  // not grow afterwards.
  std::vector<ChokeGroup> chokeGroups(kit != nullptr ? kit->chokeGroups.size() : 0);
  std::vector<std::unique_ptr<PadVoice>> pads;
  for (std::size_t v = 0; v < voices.size() && kit != nullptr; ++v) {
    const int pad = resolved.pattern->voices[v].pad;
    if (pad < 0) continue;
    const doc::KitPad& kitPad = kit->pads[static_cast<std::size_t>(pad)];
    ChokeGroup* group = kitPad.chokeGroup < 0 ? nullptr : &chokeGroups[static_cast<std::size_t>(kitPad.chokeGroup)];
    pads.push_back(std::make_unique<PadVoice>(*voices[v], triggerIndex, kitPad.Gain(), group));
    // Changes only this function's copy of the list; `pads` owns the wrapper until streaming has
    // ended.
    voices[v] = pads.back().get();
  }
  return doc::StreamPattern(resolved, voices, triggerIndex, length, sink, progress);
}

}  // namespace tobrin::instrument
