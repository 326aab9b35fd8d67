#include "lv2/kit_run.h"

#include <lv2/atom/util.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "instrument/midi_message.h"
#include "lv2/kit_notify.h"
#include "lv2/port_value.h"

namespace tobrin::lv2 {
namespace {

// The level (dB) and pan ports' values, each clamped to its range and NaN
// read as the port's default, so that no value a host sends reaches the
// mix as NaN.
instrument::KitPortValues ReadPorts(const KitInstance& instance) {
  instrument::KitPortValues values;
  for (std::size_t p = 0; p < kKitPads; ++p) {
    if (const float* port = instance.levelPorts[p]) {
      values.level[p] = PortValue(*port, kKitMinLevelDb, kKitMaxLevelDb, kKitLevelDefaultDb);
      values.levelConnected |= 1u << p;
    }
    if (const float* port = instance.panPorts[p]) {
      values.pan[p] = PortValue(*port, kKitMinPan, kKitMaxPan, kKitPanDefault);
      values.panConnected |= 1u << p;
    }
  }
  return values;
}

bool SamePorts(const instrument::KitPortValues& a, const instrument::KitPortValues& b) {
  return a.levelConnected == b.levelConnected && a.panConnected == b.panConnected && a.level == b.level &&
         a.pan == b.pan;
}

// Hands `change` to the kit at frame `frame` of the current run (the next
// one outside run()). Real-time safe.
void Submit(KitInstance& instance, uint32_t frame, const instrument::KitChange& change) {
  instance.lastPorts = change.ports;
  instance.portsScheduled = true;
  if (instance.converter) {
    instance.converter->Schedule(instance.hostFrame + frame, change);
  } else {
    instance.feed->Apply(change);
  }
}

}  // namespace

void InstallKit(KitInstance& instance, const instrument::KitData& kit) {
  instance.padOfNote.fill(kNoPad);
  for (uint32_t p = 0; p < kit.padCount && p < kKitPads; ++p) instance.padOfNote[kit.pads[p].note & 0x7F] = static_cast<uint8_t>(p);
  instrument::KitChange change;
  change.kind = instrument::KitChange::Kind::kInstall;
  change.kitSlot = instance.feed->KeepKit(kit);
  change.ports = ReadPorts(instance);
  Submit(instance, 0, change);
}

namespace {

// The converter's channels that reach a port: bit 0 left, 1 right, 2 + p pad p.
uint32_t ConnectedOutputs(const instrument::KitOutputs& outputs) {
  uint32_t mask = (outputs.left != nullptr ? 1u : 0u) | (outputs.right != nullptr ? 2u : 0u);
  for (std::size_t p = 0; p < kKitPads; ++p)
    if (outputs.pads[p] != nullptr) mask |= 1u << (2 + p);
  return mask;
}

// Writes frames [begin, end) of the current run to the connected outputs.
void RenderFrames(KitInstance& instance, uint32_t begin, uint32_t end) {
  if (!instance.converter) {
    instance.feed->RenderTo(instance.outputs, begin, end - begin);
    return;
  }
  if (instance.converter->SkipIfDrained(end - begin)) {
    const auto zeros = [&](float* port) {
      if (port != nullptr) std::fill(port + begin, port + end, 0.0f);
    };
    zeros(instance.outputs.left);
    zeros(instance.outputs.right);
    for (float* port : instance.outputs.pads) zeros(port);
    return;
  }
  // Straight into the connected ports; the others are not converted.
  std::array<float*, instrument::KitFeed::kChannels> ports{};
  const auto from = [begin](float* port) { return port != nullptr ? port + begin : nullptr; };
  ports[0] = from(instance.outputs.left);
  ports[1] = from(instance.outputs.right);
  for (std::size_t p = 0; p < kKitPads; ++p) ports[2 + p] = from(instance.outputs.pads[p]);
  instance.converter->RenderPlanar(ports.data(), end - begin);
}

// The value a patch:Set of the kit file (a path) or of the kit's text (a
// string) carries, or null for any other event.
const LV2_Atom* KitValue(const KitInstance& instance, const LV2_Atom* atom) {
  if (atom->type != instance.uris.atomObject) return nullptr;
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
  if (object->body.otype != instance.uris.patchSet) return nullptr;
  const LV2_Atom* property = nullptr;
  const LV2_Atom* value = nullptr;
  lv2_atom_object_get(object, instance.uris.patchProperty, &property, instance.uris.patchValue, &value, 0);
  if (property == nullptr || value == nullptr || property->type != instance.uris.atomUrid ||
      property->size < sizeof(LV2_URID))
    return nullptr;
  // A UI may send an object whose parts claim more than it holds: both must
  // lie inside it, as the worker reads the value whole.
  const auto* end = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(atom)) + atom->size;
  const auto inside = [end](const LV2_Atom* part) {
    const auto* begin = reinterpret_cast<const uint8_t*>(part);
    return begin + sizeof(LV2_Atom) <= end && part->size <= static_cast<std::size_t>(end - begin) - sizeof(LV2_Atom);
  };
  if (!inside(property) || !inside(value)) return nullptr;
  const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
  const bool file = key == instance.uris.kitFile && value->type == instance.uris.atomPath;
  const bool text = key == instance.uris.kitSource && value->type == instance.uris.atomString;
  return file || text ? value : nullptr;
}

}  // namespace

// MIDI notes and All Sound/Notes Off at their frames, a new kit file handed
// to the worker. Real-time safe: no allocation, lock or log.
void RunKit(KitInstance& instance, uint32_t frameCount) {
  if (instance.converter) instance.converter->SetWantedChannels(ConnectedOutputs(instance.outputs));
  instrument::KitChange change;
  change.ports = ReadPorts(instance);
  // At 44100 Hz every run starts with the ports' values applied; through
  // the converter only moved ports make a change, so that a silent kit
  // converts nothing.
  if (!instance.converter || !instance.portsScheduled || !SamePorts(change.ports, instance.lastPorts))
    Submit(instance, 0, change);
  uint32_t position = 0;
  if (instance.control != nullptr) {
    LV2_ATOM_SEQUENCE_FOREACH(instance.control, event) {
      if (event->body.type == instance.uris.midiEvent) {
        const instrument::MidiCommand command =
            instrument::DecodeMidi(static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&event->body)), event->body.size);
        if (command.kind == instrument::MidiCommand::Kind::kNone) continue;
        const auto frame = static_cast<uint32_t>(std::clamp<int64_t>(event->time.frames, position, frameCount));
        RenderFrames(instance, position, frame);
        position = frame;
        const bool noteOn = command.kind == instrument::MidiCommand::Kind::kNoteOn;
        change.kind = noteOn ? instrument::KitChange::Kind::kNoteOn : instrument::KitChange::Kind::kSilence;
        change.note = command.note;
        change.velocity = command.velocity;
        Submit(instance, frame, change);
        if (noteOn) {
          const uint8_t pad = instance.padOfNote[command.note & 0x7F];
          if (pad != kNoPad) instance.activePads = static_cast<uint16_t>(instance.activePads | (1u << pad));
        }
      } else if (event->body.type == instance.uris.atomObject && event->body.size >= sizeof(LV2_Atom_Object_Body) &&
                 reinterpret_cast<const LV2_Atom_Object*>(&event->body)->body.otype == instance.uris.patchGet) {
        // A window that opens asks what plays: the kit's report goes out again.
        if (instance.reportKnown) instance.reportPending = true;
      } else if (const LV2_Atom* value = KitValue(instance, &event->body)) {
        // The whole atom goes to the worker: its type tells a path from a text.
        const LV2_Worker_Status status =
            instance.schedule->schedule_work(instance.schedule->handle, static_cast<uint32_t>(sizeof(LV2_Atom) + value->size), value);
        if (status != LV2_WORKER_SUCCESS) {
          constexpr const char kRefused[] = "the kit is not loaded: the host's worker did not take it (too large?)";
          static_assert(sizeof kRefused <= kReportMessageBytes + 1);
          std::copy(std::begin(kRefused), std::end(kRefused), instance.failure.begin());
          instance.failurePending = true;
        }
      }
    }
  }
  RenderFrames(instance, position, frameCount);
  WriteKitNotify(instance, frameCount);
  instance.hostFrame += frameCount;
  if (instance.latency != nullptr) {
    *instance.latency = instance.converter ? static_cast<float>(instance.converter->LatencyFrames()) : 0.0f;
  }
}

}  // namespace tobrin::lv2
