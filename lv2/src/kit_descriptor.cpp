// The kit instruments' LV2 descriptors (one per variant, the same code
// over the variant's port layout) and their lifecycle: instantiation
// (every allocation the instance makes), ports, activation, run and
// clean-up; the worker and state are kit_worker.cpp and kit_state.cpp.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "lv2/descriptors.h"
#include "lv2/host_features.h"
#include "lv2/kit_instance.h"
#include "lv2/kit_load.h"
#include "lv2/kit_notify.h"
#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_run.h"
#include "lv2/kit_state.h"
#include "lv2/kit_worker.h"
#include "lv2/plugin_uris.h"
#include "lv2/rate_refusal.h"
#include "instrument/kit_loading.h"
#include "module/realtime_guard.h"
#include "params/machine_rate.h"

namespace tobrin::lv2 {
namespace {

// Plays the shipped start kit, so that a new instance sounds on the General
// MIDI drum notes at once; a bundle without it (or a kit that does not
// load) is logged and leaves the instance without a kit.
void LoadStartKit(KitInstance& instance, const std::string& bundlePath) {
  const std::string path = bundlePath + "/" + kBundleKitFolder + "/" + kStartKitFile;
  tobrin::document::Parsed<std::string> read = instrument::ReadKitText(path);
  if (!read.Ok()) {
    lv2_log_error(&instance.logger, "%s: no start kit: %s\n", instance.variant->name, read.Error().message.c_str());
    return;
  }
  auto response = std::make_unique<KitLoadResponse>();
  if (const std::optional<std::string> failure = LoadKit(instance, read.Value(), path, *response)) {
    lv2_log_error(&instance.logger, "%s: no start kit: %s\n", instance.variant->name, failure->c_str());
    return;
  }
  instance.kitText = std::move(read.Value());
  instance.kitPath = path;
  QueueKitReport(instance, response->report, response->kit);
  InstallKit(instance, response->kit);
}

// Creates an instance of `variant` for `sampleRate`, or null when the host
// lacks urid:map or the worker (said through its log as a missing
// feature), the rate cannot be served, or memory is exhausted.
LV2_Handle Instantiate(const KitVariant& variant, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features) {
  LV2_URID_Map* map = nullptr;
  LV2_Worker_Schedule* schedule = nullptr;
  LV2_Log_Log* log = nullptr;
  const char* missing = lv2_features_query(features, LV2_LOG__log, &log, false, LV2_URID__map, &map, true,
                                           LV2_WORKER__schedule, &schedule, true, nullptr);
  if (missing != nullptr) {
    LV2_Log_Logger logger;
    lv2_log_logger_init(&logger, map, log);
    LogMissingFeature(logger, variant.name, missing);
    return nullptr;
  }
  try {
    auto instance = std::make_unique<KitInstance>();
    instance->variant = &variant;
    instance->player = instrument::KitPlayer::Create();
    if (!instance->player) return nullptr;
    instance->feed = std::make_unique<instrument::KitFeed>(*instance->player, !HasFeature(features, kFullRenderFeatureUri));
    lv2_log_logger_init(&instance->logger, map, log);
    if (sampleRate != kMachineRate) {
      instance->converter = resample::ScheduledRateConverter<instrument::KitFeed>::Create(*instance->feed, sampleRate);
      if (!instance->converter) {
        lv2_log_error(&instance->logger, "%s: %s\n", variant.name, RateRefusal(sampleRate).c_str());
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
    u.patchGet = m(LV2_PATCH__Get);
    u.patchProperty = m(LV2_PATCH__property);
    u.patchValue = m(LV2_PATCH__value);
    u.kitFile = m(kKitFileUri);
    u.kitTextKey = m(kKitTextKeyUri);
    u.kitPathKey = m(kKitPathKeyUri);
    u.kitSource = m(kKitSourceUri);
    u.atomInt = m(LV2_ATOM__Int);
    u.atomFloat = m(LV2_ATOM__Float);
    u.atomTuple = m(LV2_ATOM__Tuple);
    u.atomSequence = m(LV2_ATOM__Sequence);
    u.kitReport = m(kKitReportUri);
    u.padReport = m(kKitPadReportUri);
    u.loadError = m(kKitLoadErrorUri);
    u.activity = m(kKitActivityUri);
    u.nameKey = m(kKitNameKeyUri);
    u.padsKey = m(kKitPadsKeyUri);
    u.noteKey = m(kKitNoteKeyUri);
    u.levelKey = m(kKitLevelKeyUri);
    u.panKey = m(kKitPanKeyUri);
    u.chokeKey = m(kKitChokeKeyUri);
    u.messageKey = m(kKitMessageKeyUri);
    u.valuesKey = m(kKitValuesKeyUri);
    u.atomVector = m(LV2_ATOM__Vector);
    instance->padOfNote.fill(kNoPad);
    // At most this many activity reports a second.
    constexpr double kActivityReportsPerSecond = 30.0;
    instance->activityInterval = static_cast<uint32_t>(sampleRate / kActivityReportsPerSecond);
    instance->framesSinceActivity = instance->activityInterval;  // the first strike goes out at once
    LoadStartKit(*instance, bundlePath != nullptr ? bundlePath : ".");
    return instance.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <const KitVariant& kVariant>
LV2_Handle InstantiateVariant(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                              const LV2_Feature* const* features) {
  return Instantiate(kVariant, sampleRate, bundlePath, features);
}

// Ports by the instance's layout; an index it does not have is ignored.
void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  auto& instance = *static_cast<KitInstance*>(handle);
  const KitPort at = KitPortAt(instance.variant->ports, port);
  switch (at.kind) {
    case KitPort::Kind::kControl: instance.control = static_cast<const LV2_Atom_Sequence*>(data); break;
    case KitPort::Kind::kLeft: instance.outputs.left = static_cast<float*>(data); break;
    case KitPort::Kind::kRight: instance.outputs.right = static_cast<float*>(data); break;
    case KitPort::Kind::kPadOutput: instance.outputs.pads[at.pad] = static_cast<float*>(data); break;
    case KitPort::Kind::kLevel: instance.levelPorts[at.pad] = static_cast<const float*>(data); break;
    case KitPort::Kind::kPan: instance.panPorts[at.pad] = static_cast<const float*>(data); break;
    case KitPort::Kind::kLatency: instance.latency = static_cast<float*>(data); break;
    case KitPort::Kind::kNotify: instance.notify = static_cast<LV2_Atom_Sequence*>(data); break;
    case KitPort::Kind::kNone: break;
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

// Renders `frameCount` frames. Real-time safe: no allocation, lock or log.
void Run(LV2_Handle handle, uint32_t frameCount) {
  const tobrin::RealtimeScope realtime;  // test builds: heap use or a lock in here aborts
  RunKit(*static_cast<KitInstance*>(handle), frameCount);
}

void Deactivate(LV2_Handle) {}

void Cleanup(LV2_Handle handle) { delete static_cast<KitInstance*>(handle); }

const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return KitWorkerInterface();
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return KitStateInterface();
  return nullptr;
}

constexpr LV2_Descriptor kKitDescriptor = {
    kKitVariant.uri, InstantiateVariant<kKitVariant>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData,
};
constexpr LV2_Descriptor kStereoKitDescriptor = {
    kStereoKitVariant.uri, InstantiateVariant<kStereoKitVariant>, ConnectPort, Activate, Run, Deactivate, Cleanup,
    ExtensionData,
};

}  // namespace

const LV2_Descriptor* KitDescriptor() { return &kKitDescriptor; }
const LV2_Descriptor* StereoKitDescriptor() { return &kStereoKitDescriptor; }

}  // namespace tobrin::lv2
