// What a MIDI message means to the instrument.
#pragma once

#include <cstdint>

#include "lv2/scheduled_change.h"

namespace tobrin::lv2 {

// The Trigger value for a note-on velocity (1..127): twice the velocity,
// so that velocity 64 plays at the machine's nominal volume 128.
constexpr uint32_t TriggerForVelocity(uint32_t velocity) {
  const uint32_t doubled = 2 * velocity;
  return doubled < 1 ? 1 : (doubled > 254 ? 254 : doubled);
}

// Translates `message` (`size` bytes) into a change: a note-on on any
// channel and note into a Trigger, controller 120 (All Sound Off) or 123
// (All Notes Off) into a halt. False for every other message, including
// note-offs and note-ons of velocity 0. Real-time safe.
bool ChangeForMidi(const uint8_t* message, uint32_t size, ScheduledChange& change);

}  // namespace tobrin::lv2
