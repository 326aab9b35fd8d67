// One instance of a kit instrument (either variant): its player and feed,
// its ports, and the kit's text and path that a state save stores.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "instrument/kit_feed.h"
#include "instrument/kit_player.h"
#include "lv2/kit_port_layout.h"
#include "lv2/kit_report.h"
#include "lv2/kit_variant.h"
#include "params/parameter_block.h"
#include "resample/scheduled_rate_converter.h"

namespace tobrin::lv2 {

struct KitUris {
  LV2_URID atomPath = 0, atomString = 0, atomUrid = 0, atomObject = 0, midiEvent = 0;
  LV2_URID patchSet = 0, patchGet = 0, patchProperty = 0, patchValue = 0;
  LV2_URID kitFile = 0, kitTextKey = 0, kitPathKey = 0, kitSource = 0;
  LV2_URID atomInt = 0, atomFloat = 0, atomTuple = 0, atomSequence = 0;
  LV2_URID kitReport = 0, padReport = 0, loadError = 0, activity = 0;
  LV2_URID nameKey = 0, padsKey = 0, noteKey = 0, levelKey = 0, panKey = 0, chokeKey = 0, messageKey = 0;
  LV2_URID valuesKey = 0, atomVector = 0;
};

inline constexpr uint8_t kNoPad = 0xFF;

struct KitInstance {
  const KitVariant* variant = &kKitVariant;  // its URI, name and port layout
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
  LV2_Atom_Sequence* notify = nullptr;
  instrument::KitPortValues lastPorts{};   // what the last scheduled change carried
  bool portsScheduled = false;  // lastPorts holds a change's values
  int64_t hostFrame = 0;        // frames run since activation

  // The notify output's pending reports, all touched by the audio thread
  // only (or by a restore, which never runs beside it).
  KitReport report{};
  std::array<ParameterBlock, kKitPads> reportSounds{};  // each reported pad's start values
  bool reportPending = false;
  bool reportKnown = false;  // a kit has been reported: a patch:Get repeats it
  std::array<char, kReportMessageBytes + 1> failure{};
  bool failurePending = false;
  uint16_t activePads = 0;        // pads struck since the last activity report
  uint32_t framesSinceActivity = 0;
  uint32_t activityInterval = 0;  // host frames between two activity reports
  std::array<uint8_t, 128> padOfNote{};  // the installed kit's pad per note; kNoPad: none

  // The kit's text and path for a state save; written by the worker and a
  // restore, never touched by run().
  std::mutex stateMutex;
  std::string kitText, kitPath;
};

}  // namespace tobrin::lv2
