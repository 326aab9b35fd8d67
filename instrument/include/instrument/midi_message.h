// What a MIDI message means to the instruments: one decoder for both.
//
// An LV2 MIDI event carries one complete message that starts with its own
// status byte; running status does not occur between atom events, so an
// event that starts with a data byte (top bit clear) is not read as
// continuing an earlier status, it is ignored. A note-on (0x9n) and a
// control change (0xBn) take two data bytes: an event with fewer is
// ignored, and bytes after the two are not read. A data byte with its top
// bit set (a status or a real-time byte where data belongs) makes the
// message invalid and it is ignored, never masked into range.
#pragma once

#include <cstdint>

#include "instrument/scheduled_change.h"

namespace tobrin::instrument {

// The Trigger value for a note-on velocity (1..127): twice the velocity,
// so that velocity 64 plays at the machine's nominal volume 128.
constexpr uint32_t TriggerForVelocity(uint32_t velocity) {
  const uint32_t doubled = 2 * velocity;
  return doubled < 1 ? 1 : (doubled > 254 ? 254 : doubled);
}

// A message the instruments act on.
struct MidiCommand {
  enum class Kind : uint8_t { kNone, kNoteOn, kSilence };
  Kind kind = Kind::kNone;
  uint8_t channel = 0;   // 0..15
  uint8_t note = 0;      // kNoteOn: 0..127
  uint8_t velocity = 0;  // kNoteOn: 1..127
};

// Decodes the event `message` of `size` bytes by the rules above: a note-on
// of velocity 1..127 on any channel (a velocity of 0 is a note-off, which
// the one-shot sounds ignore), controller 120 (All Sound Off) or 123 (All
// Notes Off) on any channel as a silence; kNone for everything else.
// Real-time safe.
MidiCommand DecodeMidi(const uint8_t* message, uint32_t size);

// Translates `message` (`size` bytes) into a change: a note-on into a
// Trigger at its velocity, a silence into a halt. False for what
// DecodeMidi ignores. Real-time safe.
bool ChangeForMidi(const uint8_t* message, uint32_t size, ScheduledChange& change);

}  // namespace tobrin::instrument
