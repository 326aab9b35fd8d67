/*
 * Plays the host for the plugin under test: it finds the built bundle through lilv, instantiates
 * it, and feeds it MIDI and control values block by block while collecting the audio. One
 * PluginWorld per process holds the lilv world and the URID mapper, so ids agree between runners.
 * A PluginRunner connects its control, latency, level and MIDI ports once to its own members, then
 * Run cuts the time into blocks and RunBlock fills the event buffer, connects the output and runs
 * the instance. Frames count on from one Run to the next.
 */
#include "tests/lv2/plugin_host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "lv2/plugin_uris.h"
#include "test_support/allocation_guard.h"

namespace tobrin::lv2_test {

MidiAt NoteOn(int64_t frame, uint8_t velocity, uint8_t note) { return {frame, {0x90, note, velocity}}; }
MidiAt NoteOff(int64_t frame, uint8_t note) { return {frame, {0x80, note, 64}}; }
MidiAt Controller(int64_t frame, uint8_t controller, uint8_t value) { return {frame, {0xB0, controller, value}}; }

// The name alone is not enough, since oscillators share names such as Amp1. Throws
// std::invalid_argument when no control matches both.
std::size_t ControlOf(const char* name, int oscillator) {
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    const ParameterInfo& info = kParameters[lv2::ControlParameterIndex(control)];
    if (std::strcmp(info.name, name) == 0 && info.oscillator == oscillator) return control;
  }
  throw std::invalid_argument(std::string("no control ") + name);
}

UridMapper::UridMapper() {
  // The C structs carry pointers to this object and to its members, so it must stay at one address
  // while a plugin may use them.
  map_.handle = this;
  map_.map = &UridMapper::MapCallback;
  unmap_.handle = this;
  unmap_.unmap = &UridMapper::UnmapCallback;
  feature_.URI = LV2_URID__map;
  feature_.data = &map_;
}

LV2_URID UridMapper::Map(const char* uri) {
  // Ids start at 1 because 0 is no valid URID. The candidate id is computed before the insertion,
  // so the first URI gets 1 and the second 2; a known URI keeps its old id.
  const auto [it, inserted] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
  if (inserted) uris_.push_back(&it->first);
  return it->second;
}

const char* UridMapper::Unmap(LV2_URID id) const {
  // Id 1 lies at uris_[0]. Zero and ids not yet given out return null.
  return id >= 1 && id <= uris_.size() ? uris_[id - 1]->c_str() : nullptr;
}

const char* UridMapper::UnmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID id) {
  return static_cast<UridMapper*>(handle)->Unmap(id);
}

LV2_URID UridMapper::MapCallback(LV2_URID_Map_Handle handle, const char* uri) {
  return static_cast<UridMapper*>(handle)->Map(uri);
}

LogCapture::LogCapture() {
  log_.handle = this;
  log_.printf = &LogCapture::Printf;
  log_.vprintf = &LogCapture::VPrintf;
  feature_ = {LV2_LOG__log, &log_};
}

int LogCapture::VPrintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list arguments) {
  char text[4096];
  // Text beyond 4095 characters is cut in the stored message, while the returned length is that of
  // the full text.
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  static_cast<LogCapture*>(handle)->messages_.emplace_back(text);
  return length;
}

int LogCapture::Printf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = VPrintf(handle, type, format, arguments);
  va_end(arguments);
  return length;
}

PluginWorld& PluginWorld::Get() {
  static PluginWorld world;
  return world;
}

PluginWorld::PluginWorld() {
  // The bundle in the build tree and the system's LV2 vocabulary, never an
  // installed copy of the bundle.
  setenv("LV2_PATH", TOBRIN_LV2_PATH, 1);
  world_ = lilv_world_new();
  lilv_world_load_all(world_);
  LilvNode* uri = lilv_new_uri(world_, lv2::kPluginUri);
  // Stays null when the bundle is not found; PluginRunner and the tests check for that.
  plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
  lilv_node_free(uri);
}

PluginRunner::PluginRunner(double sampleRate, bool fullRender) {
  PluginWorld& world = PluginWorld::Get();
  if (world.Plugin() == nullptr) return;
  const LV2_Feature fullRenderFeature = {lv2::kFullRenderFeatureUri, nullptr};
  // Without fullRender the third entry is null and already ends the list; with it, the last null
  // does.
  const LV2_Feature* features[] = {world.Mapper().Feature(), log_.Feature(), fullRender ? &fullRenderFeature : nullptr,
                                   nullptr};
  instance_ = lilv_plugin_instantiate(world.Plugin(), sampleRate, features);
  if (instance_ == nullptr) return;
  std::array<float, lv2::kPortCount> minimums{}, maximums{}, defaults{};
  lilv_plugin_get_port_ranges_float(world.Plugin(), minimums.data(), maximums.data(), defaults.data());
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    controls_[control] = defaults[lv2::ControlPortIndex(control)];
    lilv_instance_connect_port(instance_, lv2::ControlPortIndex(control), &controls_[control]);
  }
  lilv_instance_connect_port(instance_, lv2::kLatencyPort, &latency_);
  level_ = defaults[lv2::kLevelPort];
  lilv_instance_connect_port(instance_, lv2::kLevelPort, &level_);
  lilv_instance_connect_port(instance_, lv2::kMidiInputPort, sequence_.data());
  lilv_instance_activate(instance_);
}

PluginRunner::~PluginRunner() {
  if (instance_ == nullptr) return;
  lilv_instance_deactivate(instance_);
  lilv_instance_free(instance_);
}

// Changes must be sorted by frame, and events within a block are sent in the order given.
// blockSize must be above 0, or the loop would not advance.
std::vector<float> PluginRunner::Run(int64_t frameCount, uint32_t blockSize, const std::vector<MidiAt>& events,
                                     const std::vector<ControlAt>& changes) {
  // The fill value is far from any normal sample, so frames the plugin leaves unwritten show up in
  // comparisons.
  std::vector<float> output(static_cast<std::size_t>(frameCount), -12345.0f);
  allocationsInRun_ = 0;
  const int64_t end = position_ + frameCount;
  std::size_t nextChange = 0;
  while (position_ < end) {
    while (nextChange < changes.size() && changes[nextChange].frame <= position_) {
      controls_[changes[nextChange].control] = changes[nextChange].value;
      ++nextChange;
    }
    int64_t blockEnd = std::min<int64_t>(position_ + blockSize, end);
    // A control port holds one value for a whole run call, so a block must end where the next
    // change falls. With blocks of 1000 and a change at 2345, the third block covers 2000 to 2344
    // and the next starts at 2345 with the new value.
    if (nextChange < changes.size()) blockEnd = std::min(blockEnd, changes[nextChange].frame);
    const auto count = static_cast<uint32_t>(blockEnd - position_);
    // The offset is the number of frames already done in this call: 0 at first, even when
    // position_ carries on from an earlier Run.
    RunBlock(position_, count, events, output.data() + (position_ + frameCount - end));
    position_ = blockEnd;
  }
  return output;
}

void PluginRunner::RunBlock(int64_t start, uint32_t count, const std::vector<MidiAt>& events, float* out) {
  UridMapper& mapper = PluginWorld::Get().Mapper();
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
  sequence->atom.type = mapper.Map(LV2_ATOM__Sequence);
  // An atom's size leaves out its own header, so an empty sequence is just the body; each event
  // then adds to it, and the sum also locates the next free slot.
  sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
  sequence->body.unit = 0;
  sequence->body.pad = 0;
  const LV2_URID midiEvent = mapper.Map(LV2_MIDI__MidiEvent);
  for (const MidiAt& event : events) {
    if (event.frame < start || event.frame >= start + count) continue;
    auto* slot = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + sequence->atom.size);
    slot->time.frames = event.frame - start;
    slot->body.type = midiEvent;
    const auto size = static_cast<uint32_t>(event.bytes.size());
    slot->body.size = size;
    std::memcpy(slot + 1, event.bytes.data(), size);
    // Events start on 8-byte boundaries: a 3-byte note takes 16 + 3 = 19 bytes, padded to 24.
    sequence->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + size));
  }
  lilv_instance_connect_port(instance_, lv2::kAudioOutputPort, out);
  // Opened only after the buffer is filled and the port connected, so the runner's own work is not
  // counted as the plugin's.
  test_support::AllocationWindow window;
  lilv_instance_run(instance_, count);
  allocationsInRun_ += window.Close();
}

}  // namespace tobrin::lv2_test
