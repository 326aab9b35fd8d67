// Plays a hit or a pattern through the sound card as it is rendered. A
// render thread runs ahead into a lock-free ring; the audio callback only
// copies from the ring (no allocation, no lock, no file access). Where the
// device cannot run at 44100 Hz the render thread resamples to its rate.
#pragma once

#include "cli/commands.h"

namespace tobrin::cli {

// Plays `options` to its end (with --loop until Ctrl-C); Ctrl-C stops
// cleanly. Throws ToolError (failure) with the reason when there is no
// device or it fails.
int PlayInRealTime(const PlayOptions& options);

}  // namespace tobrin::cli
