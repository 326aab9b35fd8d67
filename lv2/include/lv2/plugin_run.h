// The instrument's audio-thread operations.
#pragma once

#include <cstdint>

#include "lv2/plugin_instance.h"

namespace tobrin::lv2 {

// Readies the machine for a new run of audio: Setup, time zero, and every
// control value handed to the machine at the start of the next run.
void ActivateInstance(PluginInstance& instance);

// Renders `frameCount` frames: first the control values that changed since
// the last run (or were restored), then the MIDI events, each at its own
// frame, the audio between events rendered in between. A note-on triggers
// with Trigger = clamp(2 x velocity, 1, 254); note-offs are ignored; All
// Sound Off and All Notes Off halt the machine. Real-time safe.
void RunInstance(PluginInstance& instance, uint32_t frameCount);

}  // namespace tobrin::lv2
