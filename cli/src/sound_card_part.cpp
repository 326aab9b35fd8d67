// The sound card part's one export: its table of calls (cli/tool_parts.h).
#include "cli/part_outcome.h"
#include "cli/realtime_playback.h"
#include "cli/sound_devices.h"
#include "cli/tool_parts.h"

namespace tobrin::cli {
namespace {

PartOutcome PlayCall(const PlayOptions& options) {
  return OutcomeOf([&] { return PlayInRealTime(options); });
}

PartOutcome ListDevicesCall() {
  return OutcomeOf([] { return PrintOutputDevices(); });
}

constexpr SoundCardPart kSoundCardPart{PlayCall, ListDevicesCall};

}  // namespace
}  // namespace tobrin::cli

extern "C" __attribute__((visibility("default"))) const void* tobrin_sound_card_part() {
  return &tobrin::cli::kSoundCardPart;
}
