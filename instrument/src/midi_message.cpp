/*
 * Turns raw MIDI bytes into scheduled changes. A note-on becomes a trigger, the two silence
 * controllers become a halt, and for other input ChangeForMidi returns false with the change
 * untouched.
 */
#include "instrument/midi_message.h"

namespace tobrin::instrument {

namespace {
constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kAllNotesOff = 123;
}  // namespace

MidiCommand DecodeMidi(const uint8_t* message, uint32_t size) {
  MidiCommand command;
  // The size test comes first because all three bytes are read below.
  if (size < 3 || (message[0] & kStatusBit) == 0) return command;
  // The low four bits are the channel: 0x93 gives kind 0x90 and channel 3.
  const uint8_t kind = message[0] & 0xF0;
  if (kind != kNoteOn && kind != kControlChange) return command;
  if ((message[1] & kStatusBit) != 0 || (message[2] & kStatusBit) != 0) return command;
  command.channel = message[0] & 0x0F;
  // In MIDI a note-on with velocity 0 is a note-off, so it sets no command here.
  if (kind == kNoteOn && message[2] != 0) {
    command.kind = MidiCommand::Kind::kNoteOn;
    command.note = message[1];
    command.velocity = message[2];
  } else if (kind == kControlChange && (message[1] == kAllSoundOff || message[1] == kAllNotesOff)) {
    command.kind = MidiCommand::Kind::kSilence;
  }
  return command;
}

bool ChangeForMidi(const uint8_t* message, uint32_t size, ScheduledChange& change) {
  const MidiCommand command = DecodeMidi(message, size);
  switch (command.kind) {
    case MidiCommand::Kind::kNoteOn:
      change.halt = false;
      ClearParameterBlock(change.block);
      WriteParameter(change.block, kTriggerIndex, TriggerForVelocity(command.velocity));
      return true;
    case MidiCommand::Kind::kSilence:
      // The block keeps its old content, since ApplyChange returns on a halt before reading it.
      change.halt = true;
      return true;
    case MidiCommand::Kind::kNone:
      break;
  }
  return false;
}

}  // namespace tobrin::instrument
