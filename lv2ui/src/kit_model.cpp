/*
 * Holds the window's copy of the plugin's kit and builds the messages that go back. Receive checks
 * an atom from the plugin, takes over its pads, load error or activity, and tells the listeners.
 * The pad setters check a value, change the copy and tell the listeners of an edit, but send
 * nothing: the message methods only return bytes for the caller to pass on. Text turns the edited
 * pads into the kit text that KitTextMessage can wrap.
 */
#include "lv2ui/kit_model.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "document/kit_file.h"
#include "document/parameter_list.h"
#include "lv2/kit_plugin_uris.h"
#include "lv2ui/kit_text.h"
#include "params/parameter_table.h"

namespace tobrin::ui {
namespace {

// A part at `part` lies inside [begin, end) whole: its header and its body.
bool Inside(const void* part, const uint8_t* end) {
  const auto* begin = static_cast<const uint8_t*>(part);
  // The header must fit before its size field may be read. This test also keeps the subtraction
  // below from wrapping, and comparing with the bytes left, not adding to a pointer, means a huge
  // size cannot overflow.
  if (begin > end || static_cast<std::size_t>(end - begin) < sizeof(LV2_Atom)) return false;
  return static_cast<const LV2_Atom*>(part)->size <= static_cast<std::size_t>(end - begin) - sizeof(LV2_Atom);
}

// The properties of `object` (inside [.., end)) that have one of `keys`,
// each stored in the matching `values` slot when it is whole; properties
// that run past the end stop the walk.
template <std::size_t N>
void Properties(const LV2_Atom_Object* object, const uint8_t* end, const LV2_URID (&keys)[N], const LV2_Atom* (&values)[N]) {
  // Cleared first, so a key that is absent reads as null; if a key occurs twice, the last one
  // counts.
  for (auto& value : values) value = nullptr;
  const auto* body = reinterpret_cast<const uint8_t*>(&object->body);
  const uint8_t* stop = body + object->atom.size;
  for (const uint8_t* at = body + sizeof object->body; at + sizeof(LV2_Atom_Property_Body) <= stop;) {
    const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(at);
    // A value must fit both the size the object claims and the memory around it, as the claimed
    // size may be larger.
    if (!Inside(&property->value, stop) || !Inside(&property->value, end)) return;
    for (std::size_t k = 0; k < N; ++k)
      if (property->key == keys[k]) values[k] = &property->value;
    // Properties start at multiples of 8 bytes: a 16-byte property head with a 5-byte value makes
    // 21, so the next one starts 24 bytes on.
    at += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Property_Body) + property->value.size));
  }
}

// The text of a string or path atom (its body up to the first NUL).
std::string AtomText(const LV2_Atom* atom) {
  const auto* chars = static_cast<const char*>(LV2_ATOM_BODY_CONST(atom));
  // strnlen stops at the atom's size, so a body without a NUL is not read past its end.
  return std::string(chars, strnlen(chars, atom->size));
}

}  // namespace

// Maps every URI once, so that Receive only compares numbers. The map's handle must stay valid
// afterwards, because PatchSet maps through it again.
KitModel::KitModel(const LV2_URID_Map& map) : map_(map) {
  const auto m = [this](const char* uri) { return map_.map(map_.handle, uri); };
  object_ = m(LV2_ATOM__Object);
  string_ = m(LV2_ATOM__String);
  pathType_ = m(LV2_ATOM__Path);
  int_ = m(LV2_ATOM__Int);
  float_ = m(LV2_ATOM__Float);
  tuple_ = m(LV2_ATOM__Tuple);
  midiEvent_ = m(LV2_MIDI__MidiEvent);
  patchSet_ = m(LV2_PATCH__Set);
  patchProperty_ = m(LV2_PATCH__property);
  patchValue_ = m(LV2_PATCH__value);
  kit_ = m(lv2::kKitReportUri);
  pad_ = m(lv2::kKitPadReportUri);
  loadError_ = m(lv2::kKitLoadErrorUri);
  activity_ = m(lv2::kKitActivityUri);
  nameKey_ = m(lv2::kKitNameKeyUri);
  pathKey_ = m(lv2::kKitPathKeyUri);
  padsKey_ = m(lv2::kKitPadsKeyUri);
  noteKey_ = m(lv2::kKitNoteKeyUri);
  levelKey_ = m(lv2::kKitLevelKeyUri);
  panKey_ = m(lv2::kKitPanKeyUri);
  chokeKey_ = m(lv2::kKitChokeKeyUri);
  messageKey_ = m(lv2::kKitMessageKeyUri);
  kitSource_ = m(lv2::kKitSourceUri);
  kitFile_ = m(lv2::kKitFileUri);
  valuesKey_ = m(lv2::kKitValuesKeyUri);
  vector_ = m(LV2_ATOM__Vector);
}

// Returns true when the atom was a report this model knows and could read. On false nothing in the
// model has changed and no listener was told, since each branch finishes its checks before it
// stores anything.
bool KitModel::Receive(const LV2_Atom* atom, uint32_t size) {
  if (atom == nullptr || size < sizeof(LV2_Atom) + sizeof(LV2_Atom_Object_Body)) return false;
  const auto* end = reinterpret_cast<const uint8_t*>(atom) + size;
  if (!Inside(atom, end) || atom->type != object_ || atom->size < sizeof(LV2_Atom_Object_Body)) return false;
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
  // `bytes` is the least body size: 1 for texts, which leaves room for the NUL of an empty one,
  // and the full size for numbers.
  const auto is = [](const LV2_Atom* value, LV2_URID type, uint32_t bytes) {
    return value != nullptr && value->type == type && value->size >= bytes;
  };
  if (object->body.otype == kit_) {
    // The order of the keys fixes the meaning of values[0], values[1] and values[2]; change them
    // together.
    const LV2_URID keys[] = {nameKey_, pathKey_, padsKey_};
    const LV2_Atom* values[3];
    Properties(object, end, keys, values);
    if (!is(values[0], string_, 1) || !is(values[1], pathType_, 1) || !is(values[2], tuple_, 0)) return false;
    std::vector<KitPadInfo> pads;
    const auto* tuple = reinterpret_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(values[2]));
    const uint8_t* tupleEnd = tuple + values[2]->size;
    // The pads are collected aside, and one malformed pad refuses the whole report, so the window
    // never shows half a kit.
    for (const uint8_t* at = tuple; at < tupleEnd;) {
      const auto* item = reinterpret_cast<const LV2_Atom*>(at);
      if (!Inside(item, tupleEnd)) return false;
      if (item->type != object_ || item->size < sizeof(LV2_Atom_Object_Body)) return false;
      const LV2_URID padKeys[] = {nameKey_, noteKey_, levelKey_, panKey_, chokeKey_, valuesKey_};
      const LV2_Atom* padValues[6];
      Properties(reinterpret_cast<const LV2_Atom_Object*>(item), tupleEnd, padKeys, padValues);
      if (!is(padValues[0], string_, 1) || !is(padValues[1], int_, sizeof(int32_t)) ||
          !is(padValues[2], float_, sizeof(float)) || !is(padValues[3], float_, sizeof(float)) ||
          !is(padValues[4], string_, 1))
        return false;
      KitPadInfo pad;
      pad.name = AtomText(padValues[0]);
      const int32_t note = reinterpret_cast<const LV2_Atom_Int*>(padValues[1])->body;
      const float level = reinterpret_cast<const LV2_Atom_Float*>(padValues[2])->body;
      const float pan = reinterpret_cast<const LV2_Atom_Float*>(padValues[3])->body;
      // A note outside 0 to 127, or a level or pan that is NaN or infinite, also refuses the
      // report.
      if (note < 0 || note > 127 || !std::isfinite(level) || !std::isfinite(pan)) return false;
      pad.note = note;
      pad.levelDb = level;
      pad.pan = pan;
      pad.choke = AtomText(padValues[4]);
      // The defaults come first, so a pad whose sound is absent or unusable still holds a full set
      // of values; soundReported is set only when the reported ones are taken.
      pad.values = tobrin::document::DefaultValues(tobrin::document::TableParameters());
      pad.values[kTriggerIndex] = kParameters[kTriggerIndex].noValue;
      if (const LV2_Atom* sound = padValues[5];
          sound != nullptr && sound->type == vector_ && sound->size == sizeof(LV2_Atom_Vector_Body) + 4 * kParameterCount) {
        // The size was matched exactly before this: for 25 parameters, 8 bytes of vector body and
        // 100 of values.
        const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(sound);
        if (vector->body.child_type == int_ && vector->body.child_size == sizeof(int32_t)) {
          bool inRange = true;
          tobrin::document::ParameterValues sounds(kParameterCount);
          for (std::size_t i = 0; i < kParameterCount; ++i) {
            int32_t value;
            std::memcpy(&value, reinterpret_cast<const uint8_t*>(&vector->body + 1) + 4 * i, sizeof value);
            sounds[i] = value;
            // One value out of range discards the pad's whole sound but not the pad. Trigger is
            // exempt because it is overwritten below.
            if (i != kTriggerIndex && (value < kParameters[i].minimum || value > kParameters[i].maximum)) inRange = false;
          }
          sounds[kTriggerIndex] = kParameters[kTriggerIndex].noValue;
          if (inRange) {
            pad.values = std::move(sounds);
            pad.soundReported = true;
          }
        }
      }
      pads.push_back(std::move(pad));
      // Steps over the padding as well: an item with 8 bytes of header and 13 of body takes up 24.
      at += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom) + item->size));
    }
    // Name and path are taken even from a report whose pads are then skipped. With awaitedReports_
    // at 2, the next report lowers it to 1 and returns without telling anyone; the one after
    // lowers it to 0 and its pads are used.
    name_ = AtomText(values[0]);
    path_ = AtomText(values[1]);
    // A report of an older text than the last one sent would undo the
    // edits made since; the last one's report brings the plugin's pads.
    if (awaitedReports_ > 0 && --awaitedReports_ > 0) return true;
    pads_ = std::move(pads);
    failure_.clear();
    Tell(Change::Kit);
    return true;
  }
  if (object->body.otype == loadError_) {
    const LV2_URID keys[] = {messageKey_};
    const LV2_Atom* values[1];
    Properties(object, end, keys, values);
    if (!is(values[0], string_, 1)) return false;
    failure_ = AtomText(values[0]);
    // After a failure no earlier report is waited for, so the next kit report is used at once. The
    // pads stay as they were.
    awaitedReports_ = 0;
    Tell(Change::Failure);
    return true;
  }
  if (object->body.otype == activity_) {
    const LV2_URID keys[] = {padsKey_};
    const LV2_Atom* values[1];
    Properties(object, end, keys, values);
    if (!is(values[0], int_, sizeof(int32_t))) return false;
    // Replaces the previous activity instead of adding to it.
    struck_ = static_cast<uint32_t>(reinterpret_cast<const LV2_Atom_Int*>(values[0])->body);
    Tell(Change::Activity);
    return true;
  }
  return false;
}

// Listeners run inside the call that made the change, so call this only once the new state is
// complete.
void KitModel::Tell(Change change) {
  for (const Listener& listener : listeners_) listener(change);
}

// Builds an atom of 11 bytes, an 8-byte header and a 3-byte MIDI message on the first channel,
// using the pad's current note. A pad that does not exist gives an empty message.
std::vector<uint8_t> KitModel::AuditionMessage(std::size_t pad, bool on, uint8_t velocity) const {
  if (pad >= pads_.size()) return {};
  std::vector<uint8_t> bytes(sizeof(LV2_Atom) + 3);
  LV2_Atom header{3, midiEvent_};
  std::memcpy(bytes.data(), &header, sizeof header);
  bytes[sizeof header] = on ? LV2_MIDI_MSG_NOTE_ON : LV2_MIDI_MSG_NOTE_OFF;
  bytes[sizeof header + 1] = static_cast<uint8_t>(pads_[pad].note);
  // Masked to MIDI's 7 bits, not clamped: 200 becomes 72.
  bytes[sizeof header + 2] = on ? static_cast<uint8_t>(velocity & 0x7F) : 0;
  return bytes;
}

std::vector<uint8_t> KitModel::PatchSet(LV2_URID property, LV2_URID type, const std::string& text) const {
  // The headers take 56 bytes, and the NUL with its padding at most 8, so 128 spare bytes are
  // enough for a text of any length.
  std::vector<uint8_t> buffer(text.size() + 128);
  LV2_Atom_Forge forge;
  // The forge wants a pointer to a map that is not const, which this const method can only give it
  // through a copy.
  LV2_URID_Map map = map_;
  lv2_atom_forge_init(&forge, &map);
  lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, patchSet_);
  lv2_atom_forge_key(&forge, patchProperty_);
  lv2_atom_forge_urid(&forge, property);
  lv2_atom_forge_key(&forge, patchValue_);
  if (type == pathType_)
    lv2_atom_forge_path(&forge, text.c_str(), static_cast<uint32_t>(text.size()));
  else
    lv2_atom_forge_string(&forge, text.c_str(), static_cast<uint32_t>(text.size()));
  lv2_atom_forge_pop(&forge, &frame);
  const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
  // Cuts the spare room off. A text of 5 characters leaves an atom size of 56 and so a message of
  // 64 bytes.
  buffer.resize(sizeof(LV2_Atom) + atom->size);
  return buffer;
}

std::vector<uint8_t> KitModel::KitTextMessage(const std::string& text) const { return PatchSet(kitSource_, string_, text); }

std::vector<uint8_t> KitModel::KitFileMessage(const std::string& path) const { return PatchSet(kitFile_, pathType_, path); }

// Takes the whole set or nothing: a wrong count or one value out of range leaves the pad as it
// was, without a message.
void KitModel::SetPadSound(std::size_t pad, const tobrin::document::ParameterValues& values) {
  if (pad >= pads_.size() || values.size() != kParameterCount) return;
  tobrin::document::ParameterValues sound = values;
  // Set before the comparison, so a set that differs only in Trigger does not count as an edit.
  sound[kTriggerIndex] = kParameters[kTriggerIndex].noValue;
  for (std::size_t i = 0; i < kParameterCount; ++i)
    if (i != kTriggerIndex && (sound[i] < kParameters[i].minimum || sound[i] > kParameters[i].maximum)) return;
  if (pads_[pad].values == sound) return;
  pads_[pad].values = std::move(sound);
  Tell(Change::Edit);
}

// Like the other setters that follow, returns a message when refused and nothing when accepted.
// Setting the value a pad already has is accepted without telling the listeners.
std::optional<std::string> KitModel::SetPadNote(std::size_t pad, int note) {
  if (pad >= pads_.size()) return "no such pad";
  if (note < 0 || note > 127) return "a note is 0..127 or a name from C-2 to G8";
  // Two pads may not share a note, and the refusal names the pad that has it.
  for (std::size_t other = 0; other < pads_.size(); ++other)
    if (other != pad && pads_[other].note == note)
      return "note " + tobrin::document::NoteName(note) + " plays pad " + pads_[other].name + " already";
  if (pads_[pad].note == note) return std::nullopt;
  pads_[pad].note = note;
  Tell(Change::Edit);
  return std::nullopt;
}

std::optional<std::string> KitModel::SetPadLevel(std::size_t pad, int hundredths) {
  if (pad >= pads_.size()) return "no such pad";
  if (hundredths < tobrin::document::kMinLevelHundredths || hundredths > tobrin::document::kMaxLevelHundredths)
    return "a level is -60 to 12 dB";
  // Whole hundredths come in, so -650 means -6.5 dB. The same input always gives the same float,
  // which makes the exact comparison below reliable.
  const float level = static_cast<float>(hundredths) / 100.0f;
  if (pads_[pad].levelDb == level) return std::nullopt;
  pads_[pad].levelDb = level;
  Tell(Change::Edit);
  return std::nullopt;
}

std::optional<std::string> KitModel::SetPadPan(std::size_t pad, int hundredths) {
  if (pad >= pads_.size()) return "no such pad";
  if (hundredths < -100 || hundredths > 100) return "a pan is -1 (left) to 1 (right)";
  const float pan = static_cast<float>(hundredths) / 100.0f;
  if (pads_[pad].pan == pan) return std::nullopt;
  pads_[pad].pan = pan;
  Tell(Change::Edit);
  return std::nullopt;
}

std::optional<std::string> KitModel::SetPadChoke(std::size_t pad, const std::string& group) {
  if (pad >= pads_.size()) return "no such pad";
  // Compares with ASCII ranges, so the locale cannot let other letters in.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const bool valid = group.empty() || (letter(group.front()) && group.size() <= kLongestChokeGroup &&
                                       std::all_of(group.begin(), group.end(), [&](char c) {
                                         return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
                                       }));
  if (!valid)
    return "a choke group is letters, digits, '-' and '_', starts with a letter, at most " +
           std::to_string(kLongestChokeGroup) + " characters (empty: none)";
  if (pads_[pad].choke == group) return std::nullopt;
  pads_[pad].choke = group;
  Tell(Change::Edit);
  return std::nullopt;
}

// Made from the pads alone; the kit's name and path are not passed on.
std::string KitModel::Text() const { return KitText(pads_, "Edited in the Tobrin Kit window"); }

}  // namespace tobrin::ui
