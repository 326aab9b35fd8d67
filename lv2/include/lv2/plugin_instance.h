// One instance of the instrument: its ports, its machine, and what it
// remembers about the control values between runs.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "module/percussion_machine.h"
#include "instrument/machine_feed.h"
#include "lv2/output_level.h"
#include "lv2/port_layout.h"
#include "params/machine_rate.h"
#include "resample/scheduled_rate_converter.h"

namespace tobrin::lv2 {

// Releases a machine through its own slot 0.
struct MachineDeleter {
  void operator()(PercussionMachine* machine) const { machine->Destroy(1); }
};

struct MappedUris {
  LV2_URID atomInt = 0;
  LV2_URID atomFloat = 0;
  LV2_URID levelKey = 0;
  LV2_URID midiEvent = 0;
  std::array<LV2_URID, kControlCount> stateKeys{};  // one per control, by symbol
};

struct PluginInstance {
  std::unique_ptr<PercussionMachine, MachineDeleter> machine;
  std::unique_ptr<instrument::MachineFeed> feed;          // the machine as rendered
  std::unique_ptr<resample::ScheduledRateConverter<instrument::MachineFeed>> converter;  // null when the host runs at 44100 Hz
  OutputLevel level{kMachineRate};
  MappedUris uris;

  // Ports, as connected by the host.
  const LV2_Atom_Sequence* midiInput = nullptr;
  float* audioOutput = nullptr;
  std::array<const float*, kControlCount> controls{};
  float* latency = nullptr;
  const float* levelPort = nullptr;

  // Control values, as parameter values, indexed by control.
  std::array<int32_t, kControlCount> applied{};   // what the machine holds
  std::array<int32_t, kControlCount> portSeen{};  // what the ports held at the last run
  std::array<float, kControlCount> portRaw = [] {  // the port values behind portSeen
    std::array<float, kControlCount> values{};
    values.fill(std::numeric_limits<float>::quiet_NaN());
    return values;
  }();
  std::array<int32_t, kControlCount> restored{};  // from the last state restore
  // What a state save reports: `applied`, or `restored` until the next run.
  // Atomic because the host may save while another thread runs.
  std::array<std::atomic<int32_t>, kControlCount> savedValues{};
  // The output level in dB, kept like the control values.
  float levelApplied = kLevelDefaultDb;
  float levelPortSeen = kLevelDefaultDb;
  float levelRestored = kLevelDefaultDb;
  std::atomic<float> savedLevel{kLevelDefaultDb};
  bool restorePending = false;   // `restored` waits for the next run
  bool applyAllPending = false;  // the next run hands every value to the machine

  int64_t hostFrame = 0;  // frames run since activation
};

}  // namespace tobrin::lv2
