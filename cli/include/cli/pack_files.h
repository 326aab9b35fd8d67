// What a sample pack holds besides its WAV files: an SFZ instrument and a
// Hydrogen drum kit that both map the same samples, as text.
#pragma once

#include <string>
#include <vector>

#include "cli/pad_rendering.h"
#include "document/kit_file.h"

namespace tobrin_cli {

// The WAV file of `pad` at layer `layer` (0-based): "kick-v1.wav".
std::string SampleFileName(const KitPad& pad, std::size_t layer);

// The SFZ instrument: one <region> per pad and layer with its sample, key,
// lovel/hivel, the pad's level (volume, dB) and pan (-100..100), and
// group/off_by (choke group index + 1) for pads of a choke group. Samples
// play as rendered (amp_veltrack=0, one-shot); a choked sample fades out
// over 5 ms (off_mode=normal, ampeg_release).
std::string SfzText(const std::string& kitName, const Kit& kit, const std::vector<VelocityLayer>& layers);

// A Hydrogen drumkit.xml: one instrument per pad (gain = the pad's level,
// pan, muteGroup = choke group index or -1, MIDI note), its layers chosen by
// velocity (0..1 = MIDI velocity / 127) and played as rendered
// (applyVelocity false).
std::string HydrogenDrumkitText(const std::string& kitName, const Kit& kit, const std::vector<VelocityLayer>& layers);

}  // namespace tobrin_cli
