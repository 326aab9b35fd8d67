// What a sample pack holds besides its WAV files: an SFZ instrument and a
// Hydrogen drum kit that both map the same samples, as text.
#pragma once

#include <string>
#include <vector>

#include "cli/pad_rendering.h"
#include "document/kit_file.h"

namespace tobrin::cli {

// The WAV file of `pad` at layer `layer` (0-based): "kick-v1.wav".
std::string SampleFileName(const KitPad& pad, std::size_t layer);

// How much a WAV of the pack is quieter than its pad: `halvings`
// [pad * layers + layer] is k where the file holds the pad's sound at its
// level times 2^-k (0 unless the pad peaks above full scale), which its
// player undoes: +6.02 k dB.
double CompensationDecibels(int halvings);

// The SFZ instrument: one <region> per pad and layer with its sample, key,
// lovel/hivel, the compensation as volume (dB), pan (-100..100), and
// group/off_by (choke group index + 1) for pads of a choke group. Samples
// play as written (amp_veltrack=0, one-shot), one note per key
// (note_polyphony=1); a cut sample fades out over 5 ms (off_mode=time,
// off_time). Text from the kit is written as one line of UTF-8. An empty
// `halvings` means none.
std::string SfzText(const std::string& kitName, const Kit& kit, const std::vector<VelocityLayer>& layers,
                    const std::vector<int>& halvings);

// A Hydrogen drumkit.xml: one instrument per pad (pan, muteGroup = choke
// group index or -1, MIDI note, stop note on, release 5 ms), its layers
// chosen by velocity (0..1 = MIDI velocity / 127; each layer's bounds lie
// half a velocity beyond its own velocities) with the compensation as the
// layer's gain, played as written (applyVelocity false). Text from the kit
// is XML-escaped.
std::string HydrogenDrumkitText(const std::string& kitName, const Kit& kit, const std::vector<VelocityLayer>& layers,
                                const std::vector<int>& halvings);

}  // namespace tobrin::cli
