// A small LV2 host on lilv for the tests: finds the bundle through
// LV2_PATH (pointed at the build tree), maps URIs itself, connects every
// port and runs the plugin in blocks, with MIDI events and control changes
// at chosen frames.
#pragma once

#include <lilv/lilv.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cstdarg>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lv2/port_layout.h"

namespace tobrin::lv2_test {

// A MIDI event at an absolute frame (frames since activation): its bytes,
// as many as the event holds.
struct MidiAt {
  int64_t frame;
  std::vector<uint8_t> bytes;
};
MidiAt NoteOn(int64_t frame, uint8_t velocity, uint8_t note = 36);
MidiAt NoteOff(int64_t frame, uint8_t note = 36);
MidiAt Controller(int64_t frame, uint8_t controller, uint8_t value = 0);

// A new value for control `control` (0..23) from frame `frame` on.
struct ControlAt {
  int64_t frame;
  std::size_t control;
  float value;
};

// The control index of parameter `name` in oscillator group `oscillator`.
std::size_t ControlOf(const char* name, int oscillator);

// Maps URIs to URIDs and back, as a host does.
class UridMapper {
 public:
  UridMapper();
  UridMapper(const UridMapper&) = delete;
  UridMapper& operator=(const UridMapper&) = delete;
  LV2_URID Map(const char* uri);
  const char* Unmap(LV2_URID id) const;
  const LV2_Feature* Feature() const { return &feature_; }  // urid:map, for the plugin
  LV2_URID_Map* MapFeature() { return &map_; }
  LV2_URID_Unmap* UnmapFeature() { return &unmap_; }

 private:
  static LV2_URID MapCallback(LV2_URID_Map_Handle handle, const char* uri);
  static const char* UnmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID id);

  std::map<std::string, LV2_URID> ids_;
  std::vector<const std::string*> uris_;  // by id - 1
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
  LV2_Feature feature_{};
};

// A host's log:log feature that keeps every message, one entry each.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const LV2_Feature* Feature() const { return &feature_; }
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  static int Printf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
  static int VPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list arguments);

  LV2_Log_Log log_{};
  LV2_Feature feature_{};
  std::vector<std::string> messages_;
};

// The lilv world with every bundle on LV2_PATH = the build tree, loaded once.
class PluginWorld {
 public:
  static PluginWorld& Get();
  LilvWorld* World() const { return world_; }
  const LilvPlugin* Plugin() const { return plugin_; }  // null when not found
  UridMapper& Mapper() { return mapper_; }

 private:
  PluginWorld();
  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  UridMapper mapper_;
};

// One activated plugin instance with all ports connected. With
// `fullRender` the host offers the feature that turns the plugin's silence
// shortcut off.
class PluginRunner {
 public:
  explicit PluginRunner(double sampleRate, bool fullRender = false);
  ~PluginRunner();
  PluginRunner(const PluginRunner&) = delete;
  PluginRunner& operator=(const PluginRunner&) = delete;

  bool Valid() const { return instance_ != nullptr; }
  LilvInstance* Instance() const { return instance_; }
  // The control port values, starting at the TTL defaults.
  std::array<float, lv2::kControlCount>& Controls() { return controls_; }
  float Latency() const { return latency_; }
  // The output level port (dB), starting at its TTL default.
  float& Level() { return level_; }
  // What the plugin wrote to the log, from its instantiation on.
  const std::vector<std::string>& Log() const { return log_.Messages(); }

  // Runs the next `frameCount` frames in blocks of `blockSize`, split also
  // at every control change; events and changes carry absolute frames and
  // must come in time order. Returns the output and counts the allocations
  // made inside run() into AllocationsInRun().
  std::vector<float> Run(int64_t frameCount, uint32_t blockSize, const std::vector<MidiAt>& events = {},
                         const std::vector<ControlAt>& changes = {});
  std::size_t AllocationsInRun() const { return allocationsInRun_; }

 private:
  void RunBlock(int64_t start, uint32_t count, const std::vector<MidiAt>& events, float* out);

  LogCapture log_;
  LilvInstance* instance_ = nullptr;
  std::array<float, lv2::kControlCount> controls_{};
  float latency_ = -1.0f;
  float level_ = 0.0f;
  std::vector<float> audio_;
  alignas(8) std::array<uint8_t, 65536> sequence_{};
  int64_t position_ = 0;  // frames run since activation
  std::size_t allocationsInRun_ = 0;
};

}  // namespace tobrin::lv2_test
