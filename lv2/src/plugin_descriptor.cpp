// The single-sound instrument's LV2 descriptor and its lifecycle functions.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>
#include <string>

#include "module/realtime_guard.h"
#include "lv2/descriptors.h"
#include "lv2/host_features.h"
#include "lv2/plugin_instance.h"
#include "lv2/plugin_run.h"
#include "lv2/plugin_state.h"
#include "lv2/plugin_uris.h"
#include "lv2/rate_refusal.h"

namespace tobrin::lv2 {

namespace {

// Creates an instance for `sampleRate`, or null when the host offers no
// urid:map (said through its log as a missing feature), the rate cannot be
// served (said likewise) or memory is exhausted. Every allocation the
// instance will ever make happens here.
LV2_Handle Instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) {
  LV2_URID_Map* map = nullptr;
  LV2_Log_Log* log = nullptr;
  const char* missing = lv2_features_query(features, LV2_LOG__log, &log, false, LV2_URID__map, &map, true, nullptr);
  LV2_Log_Logger logger;
  lv2_log_logger_init(&logger, map, log);
  if (missing != nullptr) {
    LogMissingFeature(logger, "Tobrin", missing);
    return nullptr;
  }
  try {
    auto instance = std::make_unique<PluginInstance>();
    instance->machine.reset(PercussionMachine::Create());
    if (!instance->machine) return nullptr;
    instance->feed = std::make_unique<instrument::MachineFeed>(*instance->machine, !HasFeature(features, kFullRenderFeatureUri));
    if (sampleRate != kMachineRate) {
      instance->converter = resample::ScheduledRateConverter<instrument::MachineFeed>::Create(*instance->feed, sampleRate);
      if (!instance->converter) {
        lv2_log_error(&logger, "Tobrin: %s\n", RateRefusal(sampleRate).c_str());
        return nullptr;
      }
    }
    instance->level = OutputLevel(sampleRate);
    instance->uris.atomInt = map->map(map->handle, LV2_ATOM__Int);
    instance->uris.atomFloat = map->map(map->handle, LV2_ATOM__Float);
    instance->uris.levelKey =
        map->map(map->handle, (std::string(kPluginUri) + kStateKeySeparator + kLevelSymbol).c_str());
    instance->uris.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    for (std::size_t control = 0; control < kControlCount; ++control) {
      const std::string key = std::string(kPluginUri) + kStateKeySeparator + ControlSymbol(control);
      instance->uris.stateKeys[control] = map->map(map->handle, key.c_str());
      const int32_t value = kParameters[ControlParameterIndex(control)].defaultValue;
      instance->applied[control] = value;
      instance->portSeen[control] = value;
      instance->savedValues[control].store(value, std::memory_order_relaxed);
    }
    return instance.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Remembers where port `port` lives; `data` may be null. Real-time safe.
void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  auto& instance = *static_cast<PluginInstance*>(handle);
  if (port == kMidiInputPort) {
    instance.midiInput = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == kAudioOutputPort) {
    instance.audioOutput = static_cast<float*>(data);
  } else if (port == kLatencyPort) {
    instance.latency = static_cast<float*>(data);
  } else if (port == kLevelPort) {
    instance.levelPort = static_cast<const float*>(data);
  } else if (port >= kFirstControlPort && port < kLatencyPort) {
    instance.controls[port - kFirstControlPort] = static_cast<const float*>(data);
  }
}

// Setup, time zero; every control value reaches the machine at the next run.
void Activate(LV2_Handle handle) { ActivateInstance(*static_cast<PluginInstance*>(handle)); }

// Renders `frameCount` frames. Real-time safe: no allocation, lock or log.
void Run(LV2_Handle handle, uint32_t frameCount) {
  const tobrin::RealtimeScope realtime;  // test builds: heap use or a lock in here aborts
  RunInstance(*static_cast<PluginInstance*>(handle), frameCount);
}

// Nothing to release: everything stays for the next activation.
void Deactivate(LV2_Handle) {}

// Releases the instance with its machine and resampler.
void Cleanup(LV2_Handle handle) { delete static_cast<PluginInstance*>(handle); }

// The state interface for LV2_STATE__interface, null for anything else.
const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return StateInterface();
  return nullptr;
}

constexpr LV2_Descriptor kDescriptor = {
    kPluginUri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData,
};

}  // namespace

const LV2_Descriptor* InstrumentDescriptor() { return &kDescriptor; }

}  // namespace tobrin::lv2
