// The picture of one note as the current values make it, rendered by the
// engine exactly as `tobrin render` renders a hit: the defaults' voice set
// up, every value applied with Trigger at the nominal volume, then samples
// until the note ends (at most kMaximumSeconds). Beside the samples it
// records each oscillator's frequency and fade gain as the engine holds
// them: every kTrackStep samples in the first kFineTrackSeconds, where
// sweeps and clicks happen, every kCoarseTrackStep after.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/voice_values.h"

namespace tobrin::ui {

inline constexpr int32_t kNominalVolume = 128;
inline constexpr double kMaximumSeconds = 30.0;
inline constexpr int32_t kTrackStep = 32;         // samples between track points at first
inline constexpr int32_t kCoarseTrackStep = 256;  // and later, on the tool's block grid
inline constexpr double kFineTrackSeconds = 1.0;
inline constexpr double kPictureRate = 44100.0;

// What one oscillator's sweep does: from the start frequency it falls by
// `drop` Hz in all, geometrically; `seconds` is how long it takes to cover
// 95 % of that, or to reach 0 Hz when `reachesZero`.
struct SweepSummary {
  double startHz = 0.0;
  double endHz = 0.0;  // 0 when it reaches 0 Hz
  double seconds = 0.0;
  bool reachesZero = false;
};

struct SoundPicture {
  std::vector<float> samples;  // the machine's samples, 16-bit scale
  bool cut = false;            // the note lasted longer than kMaximumSeconds
  std::vector<uint32_t> trackAt;  // the sample each track point follows
  // Per oscillator, one point per entry of trackAt.
  std::array<std::vector<float>, 3> frequency;  // Hz; 0 while holding or stopped
  std::array<std::vector<float>, 3> gain;       // the fade's gain, 16-bit scale factor
  std::array<bool, 3> sounding{};               // whether the oscillator starts at all
  std::array<SweepSummary, 3> sweeps{};
  double peak = 0.0;  // largest |sample|

  double Seconds() const { return static_cast<double>(samples.size()) / kPictureRate; }
};

// Renders the picture of a note of `values` (one per parameter; Trigger is ignored).
SoundPicture RenderPicture(const tobrin::document::ParameterValues& values);

}  // namespace tobrin::ui
