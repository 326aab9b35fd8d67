// The kit instrument's LV2 entry points: the descriptor, the worker that
// loads kit files, and the state that keeps the kit's text and path.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "instrument/kit_feed.h"
#include "instrument/kit_loading.h"
#include "instrument/kit_player.h"
#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"
#include "instrument/midi_message.h"
#include "lv2/plugin_uris.h"
#include "lv2/port_value.h"
#include "lv2/rate_refusal.h"
#include "params/machine_rate.h"
#include "resample/scheduled_rate_converter.h"
#include "module/realtime_guard.h"

namespace tobrin::lv2 {
namespace {

struct KitUris {
  LV2_URID atomPath = 0, atomString = 0, atomUrid = 0, atomObject = 0, midiEvent = 0;
  LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0;
  LV2_URID kitFile = 0, kitTextKey = 0, kitPathKey = 0;
};

struct KitInstance {
  std::unique_ptr<instrument::KitPlayer> player;
  std::unique_ptr<instrument::KitFeed> feed;
  std::unique_ptr<resample::ScheduledRateConverter<instrument::KitFeed>> converter;  // null when the host runs at 44100 Hz
  KitUris uris;
  LV2_Worker_Schedule* schedule = nullptr;
  LV2_Log_Logger logger{};
  std::string presetFolder;

  const LV2_Atom_Sequence* control = nullptr;
  instrument::KitOutputs outputs;
  std::array<const float*, kKitPads> levelPorts{}, panPorts{};
  float* latency = nullptr;
  instrument::KitPortValues lastPorts{};   // what the last scheduled change carried
  bool portsScheduled = false;  // lastPorts holds a change's values
  int64_t hostFrame = 0;        // frames run since activation

  // The kit's text and path for a state save; written by the worker and a
  // restore, never touched by run().
  std::mutex stateMutex;
  std::string kitText, kitPath;
};

const void* FindFeature(const LV2_Feature* const* features, const char* uri) {
  for (std::size_t i = 0; features != nullptr && features[i] != nullptr; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

bool HasFeature(const LV2_Feature* const* features, const char* uri) {
  for (std::size_t i = 0; features != nullptr && features[i] != nullptr; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return true;
  return false;
}

// The level and pan ports as they are now, each within its range (NaN: the
// port's default), so that no value a host sends can reach the mix as NaN.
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

// Starts playing `kit` at the start of the next run. Real-time safe.
void InstallKit(KitInstance& instance, const instrument::KitData& kit) {
  instrument::KitChange change;
  change.kind = instrument::KitChange::Kind::kInstall;
  change.kitSlot = instance.feed->KeepKit(kit);
  change.ports = ReadPorts(instance);
  Submit(instance, 0, change);
}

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

// The path a patch:Set of the kit file carries, or null.
const LV2_Atom* KitFileValue(const KitInstance& instance, const LV2_Atom* atom) {
  if (atom->type != instance.uris.atomObject) return nullptr;
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
  if (object->body.otype != instance.uris.patchSet) return nullptr;
  const LV2_Atom* property = nullptr;
  const LV2_Atom* value = nullptr;
  lv2_atom_object_get(object, instance.uris.patchProperty, &property, instance.uris.patchValue, &value, 0);
  if (property == nullptr || value == nullptr || property->type != instance.uris.atomUrid ||
      reinterpret_cast<const LV2_Atom_URID*>(property)->body != instance.uris.kitFile || value->type != instance.uris.atomPath)
    return nullptr;
  return value;
}

LV2_Handle Instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features) {
  auto* map = static_cast<const LV2_URID_Map*>(FindFeature(features, LV2_URID__map));
  auto* schedule = static_cast<LV2_Worker_Schedule*>(const_cast<void*>(FindFeature(features, LV2_WORKER__schedule)));
  auto* log = static_cast<LV2_Log_Log*>(const_cast<void*>(FindFeature(features, LV2_LOG__log)));
  if (map == nullptr || schedule == nullptr) return nullptr;
  try {
    auto instance = std::make_unique<KitInstance>();
    instance->player = instrument::KitPlayer::Create();
    if (!instance->player) return nullptr;
    instance->feed = std::make_unique<instrument::KitFeed>(*instance->player, !HasFeature(features, kFullRenderFeatureUri));
    lv2_log_logger_init(&instance->logger, const_cast<LV2_URID_Map*>(map), log);
    if (sampleRate != kMachineRate) {
      instance->converter = resample::ScheduledRateConverter<instrument::KitFeed>::Create(*instance->feed, sampleRate);
      if (!instance->converter) {
        lv2_log_error(&instance->logger, "Tobrin Kit: %s\n", RateRefusal(sampleRate).c_str());
        return nullptr;
      }
    }
    instance->schedule = schedule;
    instance->presetFolder = std::string(bundlePath != nullptr ? bundlePath : ".") + "/" + kBundlePresetFolder;
    KitUris& u = instance->uris;
    auto m = [map](const char* uri) { return map->map(map->handle, uri); };
    u.atomPath = m(LV2_ATOM__Path);
    u.atomString = m(LV2_ATOM__String);
    u.atomUrid = m(LV2_ATOM__URID);
    u.atomObject = m(LV2_ATOM__Object);
    u.midiEvent = m(LV2_MIDI__MidiEvent);
    u.patchSet = m(LV2_PATCH__Set);
    u.patchProperty = m(LV2_PATCH__property);
    u.patchValue = m(LV2_PATCH__value);
    u.kitFile = m(kKitFileUri);
    u.kitTextKey = m(kKitTextKeyUri);
    u.kitPathKey = m(kKitPathKeyUri);
    return instance.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  auto& instance = *static_cast<KitInstance*>(handle);
  if (port == kKitControlPort) {
    instance.control = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == kKitLeftPort) {
    instance.outputs.left = static_cast<float*>(data);
  } else if (port == kKitRightPort) {
    instance.outputs.right = static_cast<float*>(data);
  } else if (port >= kKitFirstPadOutputPort && port < kKitFirstLevelPort) {
    instance.outputs.pads[port - kKitFirstPadOutputPort] = static_cast<float*>(data);
  } else if (port >= kKitFirstLevelPort && port < kKitFirstPanPort) {
    instance.levelPorts[port - kKitFirstLevelPort] = static_cast<const float*>(data);
  } else if (port >= kKitFirstPanPort && port < kKitLatencyPort) {
    instance.panPorts[port - kKitFirstPanPort] = static_cast<const float*>(data);
  } else if (port == kKitLatencyPort) {
    instance.latency = static_cast<float*>(data);
  }
}

// Time zero: every machine set up, the kit's values applied again.
void Activate(LV2_Handle handle) {
  auto& instance = *static_cast<KitInstance*>(handle);
  instance.feed->Activate();
  if (instance.converter) instance.converter->Reset();
  instance.hostFrame = 0;
  instance.portsScheduled = false;
}

// MIDI notes and All Sound/Notes Off at their frames, a new kit file handed
// to the worker. Real-time safe: no allocation, lock or log.
void Run(LV2_Handle handle, uint32_t frameCount) {
  const tobrin::RealtimeScope realtime;  // test builds: heap use or a lock in here aborts
  auto& instance = *static_cast<KitInstance*>(handle);
  if (instance.converter) instance.converter->SetWantedChannels(ConnectedOutputs(instance.outputs));
  instrument::KitChange change;
  change.ports = ReadPorts(instance);
  // At 44100 Hz each run starts by working out the mix, as it always did;
  // through the converter only moved ports make a change, so that silence
  // stays free.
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
      } else if (const LV2_Atom* path = KitFileValue(instance, &event->body)) {
        instance.schedule->schedule_work(instance.schedule->handle, path->size, LV2_ATOM_BODY_CONST(path));
      }
    }
  }
  RenderFrames(instance, position, frameCount);
  instance.hostFrame += frameCount;
  if (instance.latency != nullptr) {
    *instance.latency = instance.converter ? static_cast<float>(instance.converter->LatencyFrames()) : 0.0f;
  }
}

void Deactivate(LV2_Handle) {}

void Cleanup(LV2_Handle handle) { delete static_cast<KitInstance*>(handle); }

// On the worker thread: reads and parses the kit file, keeps its text for
// the state and hands the kit to the audio thread; a kit that fails to load
// is reported through the log and leaves the current kit playing.
LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle respondHandle,
                       uint32_t size, const void* data) {
  auto& instance = *static_cast<KitInstance*>(handle);
  std::string path(static_cast<const char*>(data), size);
  while (!path.empty() && path.back() == '\0') path.pop_back();
  tobrin_document::Parsed<std::string> read = instrument::ReadKitText(path);
  if (!read.Ok()) {
    lv2_log_error(&instance.logger, "Tobrin Kit: %s\n", read.Error().message.c_str());
    return LV2_WORKER_SUCCESS;
  }
  std::string text = std::move(read.Value());
  const tobrin_document::Parsed<instrument::KitData> load = instrument::BuildKit(text, path, instance.presetFolder);
  if (!load.Ok()) {
    lv2_log_error(&instance.logger, "Tobrin Kit: %s\n", load.Error().Text().c_str());
    return LV2_WORKER_SUCCESS;
  }
  {
    const std::lock_guard<std::mutex> lock(instance.stateMutex);
    instance.kitText = std::move(text);
    instance.kitPath = path;
  }
  return respond(respondHandle, sizeof(instrument::KitData), &load.Value());
}

// On the audio thread, before or in run(): the loaded kit starts playing.
LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* data) {
  auto& instance = *static_cast<KitInstance*>(handle);
  if (size != sizeof(instrument::KitData)) return LV2_WORKER_ERR_UNKNOWN;
  instrument::KitData kit;
  std::memcpy(&kit, data, sizeof kit);
  InstallKit(instance, kit);
  return LV2_WORKER_SUCCESS;
}

// Saves the kit's text (a session opened elsewhere plays the same kit) and
// its path. May run while another thread runs the instance.
LV2_State_Status SaveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const* features) {
  auto& instance = *static_cast<KitInstance*>(handle);
  std::string text, path;
  {
    const std::lock_guard<std::mutex> lock(instance.stateMutex);
    text = instance.kitText;
    path = instance.kitPath;
  }
  if (text.empty()) return LV2_STATE_SUCCESS;
  LV2_State_Status status = store(state, instance.uris.kitTextKey, text.c_str(), text.size() + 1, instance.uris.atomString,
                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  if (status != LV2_STATE_SUCCESS) return status;
  const auto* mapPath = static_cast<const LV2_State_Map_Path*>(FindFeature(features, LV2_STATE__mapPath));
  const auto* freePath = static_cast<const LV2_State_Free_Path*>(FindFeature(features, LV2_STATE__freePath));
  char* abstract = mapPath != nullptr ? mapPath->abstract_path(mapPath->handle, path.c_str()) : nullptr;
  const char* stored = abstract != nullptr ? abstract : path.c_str();
  status = store(state, instance.uris.kitPathKey, stored, std::strlen(stored) + 1, instance.uris.atomPath,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  if (abstract != nullptr) {
    if (freePath != nullptr) {
      freePath->free_path(freePath->handle, abstract);
    } else {
      std::free(abstract);
    }
  }
  return status;
}

// The length of the text in a state's string or path value of `size`
// bytes: all of them, but for a terminating NUL when there is one.
std::size_t StateTextLength(const void* data, std::size_t size) {
  return size > 0 && static_cast<const char*>(data)[size - 1] == '\0' ? size - 1 : size;
}

std::string StateText(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), StateTextLength(data, size));
}

// Plays the saved kit text (its presets found from the saved path's folder
// and the bundle). The text and path are kept for the next save whether or
// not the kit loads (on another machine a preset it names may be missing),
// until a kit that loads replaces them; one that does not load is logged
// and leaves the current kit playing. A state without a kit, or with a text
// larger than a kit file can be, changes nothing. Never runs concurrently
// with run().
LV2_State_Status RestoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                              const LV2_Feature* const* features) {
  auto& instance = *static_cast<KitInstance*>(handle);
  std::size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* textData = retrieve(state, instance.uris.kitTextKey, &size, &type, &flags);
  if (textData == nullptr || type != instance.uris.atomString || size == 0) return LV2_STATE_SUCCESS;
  if (StateTextLength(textData, size) > instrument::kMaxKitFileBytes) {
    lv2_log_error(&instance.logger, "Tobrin Kit: the saved kit is not restored: larger than %zu bytes\n", instrument::kMaxKitFileBytes);
    return LV2_STATE_SUCCESS;
  }
  std::string text = StateText(textData, size);
  std::string path;
  const void* pathData = retrieve(state, instance.uris.kitPathKey, &size, &type, &flags);
  if (pathData != nullptr && type == instance.uris.atomPath && size > 0) {
    path = StateText(pathData, size);
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(FindFeature(features, LV2_STATE__mapPath));
    if (mapPath != nullptr) {
      if (char* absolute = mapPath->absolute_path(mapPath->handle, path.c_str())) {
        path = absolute;
        std::free(absolute);
      }
    }
  }
  const tobrin_document::Parsed<instrument::KitData> load =
      instrument::BuildKit(text, path.empty() ? std::string("saved kit") : path, instance.presetFolder);
  {
    const std::lock_guard<std::mutex> lock(instance.stateMutex);
    instance.kitText = std::move(text);
    instance.kitPath = path;
  }
  if (!load.Ok()) {
    lv2_log_error(&instance.logger, "Tobrin Kit: the saved kit does not play (it stays in the session): %s\n",
                  load.Error().Text().c_str());
    return LV2_STATE_SUCCESS;
  }
  InstallKit(instance, load.Value());
  return LV2_STATE_SUCCESS;
}

constexpr LV2_Worker_Interface kWorkerInterface = {Work, WorkResponse, nullptr};
constexpr LV2_State_Interface kStateInterface = {SaveState, RestoreState};

const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &kWorkerInterface;
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
  return nullptr;
}

constexpr LV2_Descriptor kKitDescriptor = {
    kKitPluginUri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData,
};

}  // namespace
}  // namespace tobrin::lv2

// The one exported symbol of the kit binary: its descriptor at index 0.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &tobrin::lv2::kKitDescriptor : nullptr;
}
