/*
 * Turns a raw MIDI message into a change for the machine: a note-on triggers it, two controllers
 * halt it, and other messages return false with `change` untouched.
 */
#include "lv2/midi_message.h"

namespace tobrin::lv2 {

namespace {
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kAllNotesOff = 123;
}  // namespace

bool ChangeForMidi(const uint8_t* message, uint32_t size, ScheduledChange& change) {
  if (size < 3) return false;
  const uint8_t kind = message[0] & 0xF0;
  // The channel is masked off, so 0x93 counts as 0x90; velocity 0 means note-off and falls
  // through.
  if (kind == kNoteOn && message[2] != 0) {
    change.halt = false;
    ClearParameterBlock(change.block);
    WriteParameter(change.block, kTriggerIndex, TriggerForVelocity(message[2] & 0x7Fu));
    return true;
  }
  if (kind == kControlChange && (message[1] == kAllSoundOff || message[1] == kAllNotesOff)) {
    change.halt = true;
    return true;
  }
  return false;
}

}  // namespace tobrin::lv2
