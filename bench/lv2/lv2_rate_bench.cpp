// What one second of audio costs in the instrument's run(), at the machine's
// own rate and at the rates hosts commonly run, through lilv as a host
// drives it: one instance, blocks of 256 frames, a note (the default kick)
// every 0.25 s, and the same with no note at all. Then a kit of 16
// instances at 48000 Hz, as a share of one core. Each figure is measured in
// several rounds; the table gives the best and the median round.
//
//   tobrin_lv2_rate_bench [rounds] [seconds per round]
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lv2/plugin_uris.h"
#include "lv2/port_layout.h"

namespace {

constexpr uint32_t kBlock = 256;
constexpr double kNoteInterval = 0.25;  // seconds

// Maps URIs to URIDs, as a host does.
class UridMap {
 public:
  UridMap() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->Map(uri); };
    feature_ = {LV2_URID__map, &map_};
  }
  LV2_URID Map(const char* uri) { return ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1)).first->second; }
  const LV2_Feature* Feature() const { return &feature_; }

 private:
  std::map<std::string, LV2_URID> ids_;
  LV2_URID_Map map_{};
  LV2_Feature feature_{};
};

struct World {
  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  UridMap map;
  std::array<float, tobrin::lv2::kPortCount> defaults{};
};

// One activated instance with every port connected.
class Instance {
 public:
  Instance(World& world, double rate) : rate_(rate) {
    const LV2_Feature* features[] = {world.map.Feature(), nullptr};
    instance_ = lilv_plugin_instantiate(world.plugin, rate, features);
    if (instance_ == nullptr) {
      std::fprintf(stderr, "the plugin refuses %.0f Hz\n", rate);
      std::exit(1);
    }
    ports_ = world.defaults;
    for (uint32_t port = tobrin::lv2::kFirstControlPort; port < tobrin::lv2::kPortCount; ++port) {
      lilv_instance_connect_port(instance_, port, &ports_[port]);
    }
    lilv_instance_connect_port(instance_, tobrin::lv2::kMidiInputPort, sequence_.data());
    lilv_instance_connect_port(instance_, tobrin::lv2::kAudioOutputPort, audio_.data());
    sequenceType_ = world.map.Map(LV2_ATOM__Sequence);
    midiEvent_ = world.map.Map(LV2_MIDI__MidiEvent);
    lilv_instance_activate(instance_);
  }
  ~Instance() {
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Writes the next block's MIDI input: a note-on when one falls due in
  // the block (every kNoteInterval from `offset` seconds on), if `playing`.
  void PrepareBlock(bool playing, double offset) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    sequence->atom.type = sequenceType_;
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    if (!playing) return;
    const auto interval = static_cast<int64_t>(kNoteInterval * rate_);
    const auto start = static_cast<int64_t>(offset * rate_);
    int64_t next = position_ < start ? start : start + ((position_ - start + interval - 1) / interval) * interval;
    if (next >= position_ + kBlock) return;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + sequence->atom.size);
    event->time.frames = next - position_;
    event->body.type = midiEvent_;
    event->body.size = 3;
    const uint8_t noteOn[3] = {0x90, 36, 64};
    std::memcpy(event + 1, noteOn, 3);
    sequence->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3));
  }
  void RunBlock() {
    lilv_instance_run(instance_, kBlock);
    position_ += kBlock;
  }
  float Latency() const { return ports_[tobrin::lv2::kLatencyPort]; }

 private:
  double rate_;
  LilvInstance* instance_ = nullptr;
  std::array<float, tobrin::lv2::kPortCount> ports_{};
  std::array<float, kBlock> audio_{};
  alignas(8) std::array<uint8_t, 4096> sequence_{};
  LV2_URID sequenceType_ = 0;
  LV2_URID midiEvent_ = 0;
  int64_t position_ = 0;
};

// Milliseconds of run() per second of audio for `count` instances at
// `rate`, `playing` notes (instance i starting at i / count of an interval)
// or idle, over `seconds` of audio after one second of warm-up.
double CostPerSecond(World& world, double rate, bool playing, int count, double seconds) {
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < count; ++i) instances.push_back(std::make_unique<Instance>(world, rate));
  auto runFor = [&](double span) {
    const auto blocks = static_cast<int64_t>(span * rate / kBlock);
    for (int64_t b = 0; b < blocks; ++b) {
      for (int i = 0; i < count; ++i) {
        instances[static_cast<std::size_t>(i)]->PrepareBlock(playing, kNoteInterval * i / count);
        instances[static_cast<std::size_t>(i)]->RunBlock();
      }
    }
    return static_cast<double>(blocks * kBlock) / rate;
  };
  runFor(1.0);
  const auto start = std::chrono::steady_clock::now();
  const double audioSeconds = runFor(seconds);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / audioSeconds;
}

struct Figures {
  double best;
  double median;
};

Figures Measure(int rounds, const std::function<double()>& round) {
  std::vector<double> results;
  for (int r = 0; r < rounds; ++r) results.push_back(round());
  std::sort(results.begin(), results.end());
  return {results.front(), results[results.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 10.0;
  setenv("LV2_PATH", TOBRIN_LV2_PATH, 1);
  World world;
  world.world = lilv_world_new();
  lilv_world_load_all(world.world);
  LilvNode* uri = lilv_new_uri(world.world, tobrin::lv2::kPluginUri);
  world.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.world), uri);
  lilv_node_free(uri);
  if (world.plugin == nullptr) {
    std::fprintf(stderr, "%s not found on LV2_PATH=%s\n", tobrin::lv2::kPluginUri, TOBRIN_LV2_PATH);
    return 1;
  }
  std::array<float, tobrin::lv2::kPortCount> minimums{}, maximums{};
  lilv_plugin_get_port_ranges_float(world.plugin, minimums.data(), maximums.data(), world.defaults.data());

  std::printf("run() per second of audio, blocks of %u, %d rounds of %.1f s: best / median\n", kBlock, rounds, seconds);
  std::printf("%8s %8s %21s %21s %17s\n", "rate", "latency", "playing (ms)", "idle (ms)", "playing / 44100");
  Figures base{};
  for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
    const Figures playing = Measure(rounds, [&] { return CostPerSecond(world, rate, true, 1, seconds); });
    const Figures idle = Measure(rounds, [&] { return CostPerSecond(world, rate, false, 1, seconds); });
    if (rate == 44100.0) base = playing;
    Instance probe(world, rate);
    probe.PrepareBlock(false, 0.0);
    probe.RunBlock();
    const float latency = probe.Latency();
    std::printf("%8.0f %5.0f fr %9.3f / %9.3f %9.4f / %9.4f %7.2f / %7.2f\n", rate, latency, playing.best, playing.median,
                idle.best, idle.median, playing.best / base.best, playing.median / base.median);
  }

  std::printf("\nkit of 16 instances at 48000 Hz, share of one core: best / median\n");
  const struct {
    const char* what;
    bool playing;
  } kits[] = {{"all playing, a note every 0.25 s each", true}, {"all idle", false}};
  for (const auto& kit : kits) {
    const Figures share = Measure(rounds, [&] { return CostPerSecond(world, 48000.0, kit.playing, 16, seconds) / 10.0; });
    std::printf("  %-40s %6.2f %% / %6.2f %%\n", kit.what, share.best, share.median);
  }
  lilv_world_free(world.world);
  return 0;
}
