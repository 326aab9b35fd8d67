/*
 * Turns an instance's pending kit report, load failure and pad activity into events in the host's
 * notify sequence. QueueKitReport stores a report and raises its flag; WriteKitNotify opens the
 * sequence and tries the three messages in that order. A message's pending state is cleared only
 * once it has been written, so one that does not fit waits for a later call.
 */
#include "lv2/kit_notify.h"

#include <lv2/atom/forge.h>

#include <cstddef>
#include <cstring>

namespace tobrin::lv2 {
namespace {

// Length without the terminator, which the forge's string functions add themselves.
uint32_t StringSize(const char* text) { return static_cast<uint32_t>(std::strlen(text)); }

// The kit's report as one object; false when the buffer is full.
bool WriteReport(LV2_Atom_Forge& forge, const KitUris& u, const KitReport& report,
                 const std::array<ParameterBlock, kKitPads>& sounds) {
  // Frames must be popped in the reverse order of opening. While a frame is open, the forge adds
  // the size of each write to its atom, so the enclosing sizes come out right.
  LV2_Atom_Forge_Frame object, tuple;
  if (lv2_atom_forge_frame_time(&forge, 0) == 0 || lv2_atom_forge_object(&forge, &object, 0, u.kitReport) == 0) return false;
  lv2_atom_forge_key(&forge, u.nameKey);
  lv2_atom_forge_string(&forge, report.name, StringSize(report.name));
  lv2_atom_forge_key(&forge, u.kitPathKey);
  lv2_atom_forge_path(&forge, report.path, StringSize(report.path));
  lv2_atom_forge_key(&forge, u.padsKey);
  if (lv2_atom_forge_tuple(&forge, &tuple) == 0) return false;
  for (uint32_t p = 0; p < report.padCount; ++p) {
    const KitPadReport& pad = report.pads[p];
    LV2_Atom_Forge_Frame padFrame;
    if (lv2_atom_forge_object(&forge, &padFrame, 0, u.padReport) == 0) return false;
    lv2_atom_forge_key(&forge, u.nameKey);
    lv2_atom_forge_string(&forge, pad.name, StringSize(pad.name));
    lv2_atom_forge_key(&forge, u.noteKey);
    lv2_atom_forge_int(&forge, pad.note);
    lv2_atom_forge_key(&forge, u.levelKey);
    lv2_atom_forge_float(&forge, pad.levelDb);
    lv2_atom_forge_key(&forge, u.panKey);
    lv2_atom_forge_float(&forge, pad.pan);
    lv2_atom_forge_key(&forge, u.chokeKey);
    if (lv2_atom_forge_string(&forge, pad.choke, StringSize(pad.choke)) == 0) return false;
    int32_t values[kParameterCount];
    // The block holds unsigned values; the cast restores the sign, so 4294967293 is sent as -3.
    for (std::size_t i = 0; i < kParameterCount; ++i) values[i] = static_cast<int32_t>(ReadParameter(sounds[p], i));
    lv2_atom_forge_key(&forge, u.valuesKey);
    if (lv2_atom_forge_vector(&forge, sizeof(int32_t), u.atomInt, kParameterCount, values) == 0) return false;
    lv2_atom_forge_pop(&forge, &padFrame);
  }
  lv2_atom_forge_pop(&forge, &tuple);
  lv2_atom_forge_pop(&forge, &object);
  return true;
}

bool WriteFailure(LV2_Atom_Forge& forge, const KitUris& u, const char* message) {
  LV2_Atom_Forge_Frame object;
  if (lv2_atom_forge_frame_time(&forge, 0) == 0 || lv2_atom_forge_object(&forge, &object, 0, u.loadError) == 0) return false;
  lv2_atom_forge_key(&forge, u.messageKey);
  if (lv2_atom_forge_string(&forge, message, StringSize(message)) == 0) return false;
  lv2_atom_forge_pop(&forge, &object);
  return true;
}

bool WriteActivity(LV2_Atom_Forge& forge, const KitUris& u, uint16_t pads) {
  LV2_Atom_Forge_Frame object;
  if (lv2_atom_forge_frame_time(&forge, 0) == 0 || lv2_atom_forge_object(&forge, &object, 0, u.activity) == 0) return false;
  lv2_atom_forge_key(&forge, u.padsKey);
  if (lv2_atom_forge_int(&forge, pads) == 0) return false;
  lv2_atom_forge_pop(&forge, &object);
  return true;
}

}  // namespace

void WriteKitNotify(KitInstance& instance, uint32_t frameCount) {
  // Counted up to the interval only, so that a long silence cannot wrap it.
  if (instance.framesSinceActivity < instance.activityInterval) instance.framesSinceActivity += frameCount;
  LV2_Atom_Sequence* notify = instance.notify;
  // With no port connected the messages stay pending, while the activity time above still
  // advances.
  if (notify == nullptr) return;
  const KitUris& u = instance.uris;
  // The host gives the buffer's capacity as the sequence's size.
  const uint32_t capacity = notify->atom.size;
  // The types are copied from the URIDs mapped at instantiation, because lv2_atom_forge_init would
  // call the host's map function here. A type not listed stays 0, so a writer that needs another
  // one, such as Bool, has to add it.
  LV2_Atom_Forge forge{};
  forge.Int = u.atomInt;
  forge.Float = u.atomFloat;
  forge.String = u.atomString;
  forge.Path = u.atomPath;
  forge.Tuple = u.atomTuple;
  forge.Vector = u.atomVector;
  forge.Object = u.atomObject;
  forge.Sequence = u.atomSequence;
  forge.URID = u.atomUrid;
  // The atom's size leaves out its own header, which the forge counts: a size of 4096 gives 4104
  // bytes. The capacity had to be read earlier because the sequence head overwrites that field.
  lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notify), capacity + sizeof(LV2_Atom));
  LV2_Atom_Forge_Frame sequence;
  if (lv2_atom_forge_sequence_head(&forge, &sequence, 0) == 0) {
    notify->atom.size = 0;  // not even room for an empty sequence's body: write nothing
    return;
  }
  // Each message is written whole or not at all: one that does not fit is
  // cut off again by restoring the size before it.
  const auto attempt = [&](auto&& write) {
    // The sequence is the outermost open frame, so its size grows with each write inside it and
    // has to be put back together with the offset.
    const uint32_t before = notify->atom.size;
    const uint32_t offset = forge.offset;
    // A writer that gives up leaves its frames on the stack, and these are its own local
    // variables. Without restoring the stack, the next write would go through pointers to dead
    // objects.
    LV2_Atom_Forge_Frame* stack = forge.stack;
    if (write()) return true;
    notify->atom.size = before;
    forge.offset = offset;
    forge.stack = stack;
    return false;
  };
  if (instance.reportPending && attempt([&] { return WriteReport(forge, u, instance.report, instance.reportSounds); }))
    instance.reportPending = false;
  // Tried even when the report did not fit, since a short message may still find room.
  if (instance.failurePending && attempt([&] { return WriteFailure(forge, u, instance.failure.data()); }))
    instance.failurePending = false;
  // At 44100 Hz the interval is 1470 frames. The pads are kept until an activity event has been
  // written, so strikes held back by the interval or a full buffer are not dropped here.
  if (instance.activePads != 0 && instance.framesSinceActivity >= instance.activityInterval &&
      attempt([&] { return WriteActivity(forge, u, instance.activePads); })) {
    instance.activePads = 0;
    instance.framesSinceActivity = 0;
  }
  lv2_atom_forge_pop(&forge, &sequence);
}

// Copies the report and the sounds of all kKitPads pads, so that writing it later does not depend
// on the caller's objects. A second call before the report is written replaces the first, and only
// the newer kit is reported.
void QueueKitReport(KitInstance& instance, const KitReport& report, const instrument::KitData& kit) {
  instance.report = report;
  for (std::size_t p = 0; p < kKitPads; ++p) instance.reportSounds[p] = kit.pads[p].values;
  instance.reportPending = true;
  instance.reportKnown = true;
}

}  // namespace tobrin::lv2
