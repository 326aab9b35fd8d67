// What one second of audio costs in the instrument's run(), at the machine's
// own rate and at the rates hosts commonly run, through lilv as a host
// drives it: one instance, blocks of 256 frames, a note (the default kick)
// every 0.25 s, and the same with no note at all. Then a kit of 16
// instances at 48000 Hz, as a share of one core, and the kit instrument with
// 16 pads at 44100 and 48000 Hz, idle and with every pad sounding, and
// with one pad playing the single-sound instrument's notes, as a ratio to
// that instrument measured in the same rounds. Each figure is measured in
// several rounds; the table gives the best and the median round.
//
//   tobrin_lv2_rate_bench [rounds] [seconds per round] [kit]
//
// With `kit`, only the kit instruments' figures (the last two tables).
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/sixteen_pad_kit.h"
#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"
#include "lv2/kit_variant.h"
#include "params/machine_rate.h"
#include "lv2/plugin_uris.h"
#include "lv2/port_layout.h"

namespace {

// Acts as a small LV2 host and times how long the plugins take to render audio. main finds the
// three plugins through lilv, writes temporary kit files and prints the tables. Each cost function
// builds fresh Instance or KitInstance objects, runs one untimed second of blocks, then times the
// blocks that follow, and Measure repeats that to pick a best and a median. All instances share
// the World, whose UridMap must give the same number for a URI everywhere, because events are
// built with those numbers. A block's event buffer has to be filled before run() is called on it.
constexpr uint32_t kBlock = 256;
// This is 11025 frames at 44100 Hz and 12000 at 48000 Hz. The note code below places at most one
// note in a block, so the interval must stay longer than kBlock frames at the rates used.
constexpr double kNoteInterval = 0.25;  // seconds

// Maps URIs to URIDs, as a host does.
class UridMap {
 public:
  UridMap() {
    // map_ holds this object's address and feature_ holds map_'s address, so a UridMap must stay
    // where it was built. A copy would still point into the original.
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->Map(uri); };
    feature_ = {LV2_URID__map, &map_};
  }
  // Numbers start at 1 because LV2 reserves 0 as "no URID". The first URI gets 1 and the second 2;
  // when a URI is already known, emplace inserts nothing and its earlier number is returned.
  LV2_URID Map(const char* uri) { return ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1)).first->second; }
  const LV2_Feature* Feature() const { return &feature_; }

 private:
  std::map<std::string, LV2_URID> ids_;
  LV2_URID_Map map_{};
  LV2_Feature feature_{};
};

// The plugin pointers belong to the lilv world and are valid only until it is freed. The defaults
// are indexed by port number and describe the single-sound plugin only; main fills them before the
// first Instance copies them.
struct World {
  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  const LilvPlugin* kitPlugin = nullptr;
  const LilvPlugin* stereoKitPlugin = nullptr;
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
    // Each instance works on its own copy of the defaults, since the plugin is given the address
    // of each element and keeps using it during run().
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
  // The plugin holds pointers into ports_, audio_ and sequence_, and the destructor frees the
  // instance, so a copy would share buffers and free twice. CostPerSecond therefore keeps
  // instances behind unique_ptr.
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Writes the next block's MIDI input: a note-on when one falls due in
  // the block (every kNoteInterval from `offset` seconds on), if `playing`.
  void PrepareBlock(bool playing, double offset) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    sequence->atom.type = sequenceType_;
    // An atom's size leaves out its own 8-byte header, so an empty sequence already counts the 8
    // bytes of unit and pad. This also clears the previous block's note: without a new
    // PrepareBlock, RunBlock would send the same events again.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    if (!playing) return;
    const auto interval = static_cast<int64_t>(kNoteInterval * rate_);
    const auto start = static_cast<int64_t>(offset * rate_);
    // Rounds up to the first note time at or after position_. At 48000 Hz with offset 0 the
    // interval is 12000, so the block at 11776 gives (11776 + 11999) / 12000 = 1 and next = 12000,
    // which is frame 224 of that block. Before the first note the answer is start itself; rounding
    // is only meant for positions from start on.
    int64_t next = position_ < start ? start : start + ((position_ - start + interval - 1) / interval) * interval;
    if (next >= position_ + kBlock) return;
    // The body address plus the size so far is the end of the sequence, where the next event goes.
    auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + sequence->atom.size);
    event->time.frames = next - position_;
    event->body.type = midiEvent_;
    event->body.size = 3;
    const uint8_t noteOn[3] = {0x90, 36, 64};
    std::memcpy(event + 1, noteOn, 3);
    // Events start on 8-byte boundaries, so the 16-byte event header plus 3 MIDI bytes, 19 in all,
    // takes up 24. The sequence size goes from 8 to 32, while the event's own size stays the
    // unpadded 3.
    sequence->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3));
  }
  void RunBlock() {
    lilv_instance_run(instance_, kBlock);
    // The position moves only here, so PrepareBlock must come before RunBlock for note times to
    // match the audio being rendered.
    position_ += kBlock;
  }
  // Holds what the plugin last wrote to the port, so run at least one block before reading it.
  float Latency() const { return ports_[tobrin::lv2::kLatencyPort]; }

 private:
  double rate_;
  LilvInstance* instance_ = nullptr;
  std::array<float, tobrin::lv2::kPortCount> ports_{};
  std::array<float, kBlock> audio_{};
  // Atoms need 8-byte alignment, which a plain byte array does not promise.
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
    // Only whole blocks are run, so the span is cut short and the real length is returned for the
    // division. Ten seconds at 44100 Hz become 1722 blocks, or 440832 frames, about 9.996 s.
    const auto blocks = static_cast<int64_t>(span * rate / kBlock);
    for (int64_t b = 0; b < blocks; ++b) {
      for (int i = 0; i < count; ++i) {
        // Staggers the notes so that the instances do not all strike in the same block. With 16
        // instances, instance 4 starts at 0.0625 s, frame 3000 at 48000 Hz.
        instances[static_cast<std::size_t>(i)]->PrepareBlock(playing, kNoteInterval * i / count);
        instances[static_cast<std::size_t>(i)]->RunBlock();
      }
    }
    return static_cast<double>(blocks * kBlock) / rate;
  };
  // The warm-up uses the same instances, so note positions carry on into the timed part instead of
  // starting again at zero.
  runFor(1.0);
  const auto start = std::chrono::steady_clock::now();
  const double audioSeconds = runFor(seconds);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / audioSeconds;
}


// One activated kit instrument of `variant` with every port of its layout
// connected and the kit file at `kitPath` loaded through its worker (run at
// once, as a host's worker thread would between two runs).
class KitInstance {
 public:
  KitInstance(World& world, double rate, const std::string& kitPath,
              const tobrin::lv2::KitVariant& variant = tobrin::lv2::kKitVariant) {
    schedule_.handle = this;
    // Called by the plugin from inside run(). The bytes are copied because the plugin's data need
    // not outlive the call, and the job is only stored, so that work() runs after run() has
    // returned. A later request overwrites the stored one.
    schedule_.schedule_work = [](LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
      auto& self = *static_cast<KitInstance*>(handle);
      self.job_.assign(static_cast<const char*>(data), size);
      return LV2_WORKER_SUCCESS;
    };
    const LV2_Feature scheduleFeature = {LV2_WORKER__schedule, &schedule_};
    const LV2_Feature* features[] = {world.map.Feature(), &scheduleFeature, nullptr};
    // The variant is recognised by address, not by content: a copy of kStereoKitVariant would pick
    // the other plugin. A further variant needs its own plugin pointer and a case here.
    const bool stereo = &variant == &tobrin::lv2::kStereoKitVariant;
    instance_ = lilv_plugin_instantiate(stereo ? world.stereoKitPlugin : world.kitPlugin, rate, features);
    if (instance_ == nullptr) {
      std::fprintf(stderr, "the kit plugin refuses %.0f Hz\n", rate);
      std::exit(1);
    }
    worker_ = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    const tobrin::lv2::KitPortLayout& ports = variant.ports;
    lilv_instance_connect_port(instance_, ports.control, sequence_.data());
    lilv_instance_connect_port(instance_, ports.left, left_.data());
    lilv_instance_connect_port(instance_, ports.right, right_.data());
    for (uint32_t p = 0; p < ports.padOutputs; ++p) lilv_instance_connect_port(instance_, ports.firstPadOutput + p, pads_[p].data());
    for (uint32_t p = 0; p < tobrin::lv2::kKitPads; ++p) {
      lilv_instance_connect_port(instance_, ports.firstLevel + p, &levels_[p]);
      lilv_instance_connect_port(instance_, ports.firstPan + p, &pans_[p]);
    }
    lilv_instance_connect_port(instance_, ports.latency, &latency_);
    map_ = &world.map;
    lilv_instance_activate(instance_);
    // patch:Set of the kit file, then the worker's turn and its response.
    auto* sequence = EmptySequence();
    auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + sequence->atom.size);
    event->time.frames = 0;
    // The object is laid over the event's body, as both begin with the same atom header. The type
    // and size set through object are therefore the event's own.
    auto* object = reinterpret_cast<LV2_Atom_Object*>(&event->body);
    object->atom.type = map_->Map(LV2_ATOM__Object);
    object->body.id = 0;
    object->body.otype = map_->Map(LV2_PATCH__Set);
    auto* property = reinterpret_cast<LV2_Atom_Property_Body*>(object + 1);
    property->key = map_->Map(LV2_PATCH__property);
    property->context = 0;
    property->value.type = map_->Map(LV2_ATOM__URID);
    property->value.size = sizeof(LV2_URID);
    LV2_URID kitFile = map_->Map(tobrin::lv2::kKitFileUri);
    std::memcpy(property + 1, &kitFile, sizeof kitFile);
    // The 16-byte property header plus a 4-byte URID is 20 bytes, padded to 24, so the second
    // property begins on an 8-byte boundary. value.size keeps the unpadded 4.
    const uint32_t first = static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Property_Body) + sizeof(LV2_URID)));
    auto* value = reinterpret_cast<LV2_Atom_Property_Body*>(reinterpret_cast<uint8_t*>(property) + first);
    value->key = map_->Map(LV2_PATCH__value);
    value->context = 0;
    value->value.type = map_->Map(LV2_ATOM__Path);
    // The terminating zero is part of a Path atom's size. A 40-character path gives 41.
    value->value.size = static_cast<uint32_t>(kitPath.size() + 1);
    std::memcpy(value + 1, kitPath.c_str(), kitPath.size() + 1);
    const uint32_t second = static_cast<uint32_t>(lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Property_Body) + kitPath.size() + 1)));
    // Counts the object's id and otype (8 bytes) and both padded properties, but not the atom
    // header. For a 40-character path the second property is 16 + 41 = 57, padded to 64, so the
    // size is 8 + 24 + 64 = 96. The event then takes 16 + 96 = 112 bytes, the 16 already including
    // the object's header.
    object->atom.size = static_cast<uint32_t>(sizeof(LV2_Atom_Object_Body)) + first + second;
    sequence->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + object->atom.size));
    // This first run delivers the message and should leave a request in job_. It also means that a
    // constructed KitInstance has already run one block.
    lilv_instance_run(instance_, kBlock);
    if (job_.empty()) {
      std::fprintf(stderr, "the kit plugin did not ask for its kit file\n");
      std::exit(1);
    }
    // work() hands its result to Respond, which stores it in response_. It goes back to the plugin
    // only after work() has returned, keeping the two steps apart as they are between a worker
    // thread and the audio thread.
    worker_->work(lilv_instance_get_handle(instance_), &KitInstance::Respond, this, static_cast<uint32_t>(job_.size()),
                  job_.data());
    if (response_.empty()) {
      std::fprintf(stderr, "the kit %s did not load\n", kitPath.c_str());
      std::exit(1);
    }
    worker_->work_response(lilv_instance_get_handle(instance_), static_cast<uint32_t>(response_.size()), response_.data());
  }
  ~KitInstance() {
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  KitInstance(const KitInstance&) = delete;
  KitInstance& operator=(const KitInstance&) = delete;

  // Runs one block; a note-on at frame `frame` for each of the first
  // `pads` pads (notes 36 on).
  void RunBlock(unsigned pads, uint32_t frame = 0) {
    auto* sequence = EmptySequence();
    if (pads > 0) {
      const LV2_URID midiEvent = map_->Map(LV2_MIDI__MidiEvent);
      for (uint8_t note = 36; note < 36 + pads; ++note) {
        auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + sequence->atom.size);
        event->time.frames = frame;
        event->body.type = midiEvent;
        event->body.size = 3;
        const uint8_t noteOn[3] = {0x90, note, 100};
        std::memcpy(event + 1, noteOn, 3);
        sequence->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3));
      }
    }
    lilv_instance_run(instance_, kBlock);
  }
  float Latency() const { return latency_; }
  // Looks at the left channel of the last block only.
  float Peak() const {
    float peak = 0.0f;
    for (const float sample : left_) peak = std::max(peak, std::abs(sample));
    return peak;
  }

 private:
  // Copies the response because the worker's data is only sure to be valid during this call.
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto& self = *static_cast<KitInstance*>(handle);
    self.response_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return LV2_WORKER_SUCCESS;
  }
  LV2_Atom_Sequence* EmptySequence() {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    sequence->atom.type = map_->Map(LV2_ATOM__Sequence);
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    return sequence;
  }

  UridMap* map_ = nullptr;
  LilvInstance* instance_ = nullptr;
  const LV2_Worker_Interface* worker_ = nullptr;
  LV2_Worker_Schedule schedule_{};
  std::string job_;
  std::vector<uint8_t> response_;
  std::array<float, kBlock> left_{}, right_{};
  std::array<std::array<float, kBlock>, tobrin::lv2::kKitPads> pads_{};
  std::array<float, tobrin::lv2::kKitPads> levels_{}, pans_{};
  float latency_ = 0.0f;
  alignas(8) std::array<uint8_t, 8192> sequence_{};
};

// Milliseconds of run() per second of audio for the kit instrument at
// `rate`, idle or with all 16 pads struck every 64 blocks, over `seconds`
// of audio after one second of warm-up.
double KitCostPerSecond(World& world, double rate, bool sounding, const std::string& kitPath, double seconds,
                        const tobrin::lv2::KitVariant& variant = tobrin::lv2::kKitVariant) {
  KitInstance kit(world, rate, kitPath, variant);
  // Counts on through warm-up and timing, so the strike pattern is not broken between them. At
  // 48000 Hz the warm-up is 187 blocks, and the first strike in the timed part is block 192.
  int64_t block = 0;
  auto runFor = [&](double span) {
    const auto blocks = static_cast<int64_t>(span * rate / kBlock);
    for (int64_t b = 0; b < blocks; ++b, ++block) kit.RunBlock(sounding && block % 64 == 0 ? 16 : 0);
    return static_cast<double>(blocks * kBlock) / rate;
  };
  runFor(1.0);
  const auto start = std::chrono::steady_clock::now();
  const double audioSeconds = runFor(seconds);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  // Guards against timing silence: a kit that loads but makes no sound would look cheap. The last
  // block can lie up to 63 blocks after a strike, so the pads must still be ringing then.
  if (sounding && !(kit.Peak() > 0.0f)) {
    std::fprintf(stderr, "the kit's pads did not sound\n");
    std::exit(1);
  }
  return spent.count() / audioSeconds;
}

// Milliseconds of run() per second of audio for the kit instrument at
// `rate` with only its first pad struck, every kNoteInterval as the
// single-sound instrument's notes, over `seconds` after one second of
// warm-up.
double KitOnePadCostPerSecond(World& world, double rate, const std::string& kitPath, double seconds) {
  KitInstance kit(world, rate, kitPath);
  const auto interval = static_cast<int64_t>(kNoteInterval * rate);
  int64_t position = 0;
  auto runFor = [&](double span) {
    const auto blocks = static_cast<int64_t>(span * rate / kBlock);
    for (int64_t b = 0; b < blocks; ++b, position += kBlock) {
      // The same rounding as in PrepareBlock with a start of 0. At 44100 Hz the block at 11008
      // gives next = 11025, so the note falls on frame 17.
      const int64_t next = (position + interval - 1) / interval * interval;
      if (next < position + kBlock) {
        kit.RunBlock(1, static_cast<uint32_t>(next - position));
      } else {
        kit.RunBlock(0);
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

// rounds must be at least 1, which main ensures, since the first result is read without a check.
// Seven rounds give the fourth smallest as the median; an even count gives the upper of the two
// middle values.
Figures Measure(int rounds, const std::function<double()>& round) {
  std::vector<double> results;
  for (int r = 0; r < rounds; ++r) results.push_back(round());
  std::sort(results.begin(), results.end());
  return {results.front(), results[results.size() / 2]};
}

// The single-sound instrument's table by rate, then a kit of 16 instances.
void SingleSoundTables(World& world, int rounds, double seconds) {
  std::printf("%8s %8s %21s %21s %17s\n", "rate", "latency", "playing (ms)", "idle (ms)", "playing / 44100");
  Figures base{};
  // The machine's rate must come first: its figures become the base that every row is divided by,
  // its own row included.
  for (const double rate : {double{tobrin::kMachineRate}, 48000.0, 88200.0, 96000.0, 192000.0}) {
    const Figures playing = Measure(rounds, [&] { return CostPerSecond(world, rate, true, 1, seconds); });
    const Figures idle = Measure(rounds, [&] { return CostPerSecond(world, rate, false, 1, seconds); });
    if (rate == tobrin::kMachineRate) base = playing;
    // Latency is read from a separate instance after one idle block, because CostPerSecond
    // destroys its instances before returning.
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
    // 1000 ms of work per second of audio is 100 % of a core, so dividing by 10 turns milliseconds
    // into percent: 25 ms is 2.5 %.
    const Figures share = Measure(rounds, [&] { return CostPerSecond(world, 48000.0, kit.playing, 16, seconds) / 10.0; });
    std::printf("  %-40s %6.2f %% / %6.2f %%\n", kit.what, share.best, share.median);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to the minimum, giving 1 round here and 0.5
  // s below.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 10.0;
  const bool kitOnly = argc > 3 && std::strcmp(argv[3], "kit") == 0;
  if (argc > 3 && !kitOnly) {
    std::fprintf(stderr, "usage: %s [rounds] [seconds per round] [kit]\n", argv[0]);
    return 2;
  }
  // Must be set before the world loads its plugins, as lilv reads the variable then. It replaces
  // any value from the user's environment.
  setenv("LV2_PATH", TOBRIN_LV2_PATH, 1);
  World world;
  world.world = lilv_world_new();
  lilv_world_load_all(world.world);
  LilvNode* uri = lilv_new_uri(world.world, tobrin::lv2::kPluginUri);
  world.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.world), uri);
  lilv_node_free(uri);
  LilvNode* kitUri = lilv_new_uri(world.world, tobrin::lv2::kKitPluginUri);
  world.kitPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.world), kitUri);
  lilv_node_free(kitUri);
  LilvNode* stereoKitUri = lilv_new_uri(world.world, tobrin::lv2::kStereoKitPluginUri);
  world.stereoKitPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.world), stereoKitUri);
  lilv_node_free(stereoKitUri);
  if (world.plugin == nullptr || world.kitPlugin == nullptr || world.stereoKitPlugin == nullptr) {
    std::fprintf(stderr, "%s, %s or %s not found on LV2_PATH=%s\n", tobrin::lv2::kPluginUri, tobrin::lv2::kKitPluginUri,
                 tobrin::lv2::kStereoKitPluginUri, TOBRIN_LV2_PATH);
    return 1;
  }
  std::array<float, tobrin::lv2::kPortCount> minimums{}, maximums{};
  // lilv writes one float per port of the plugin into each array, so kPortCount must match the
  // plugin's real number of ports.
  lilv_plugin_get_port_ranges_float(world.plugin, minimums.data(), maximums.data(), world.defaults.data());

  std::printf("run() per second of audio, blocks of %u, %d rounds of %.1f s: best / median\n", kBlock, rounds, seconds);
  if (!kitOnly) SingleSoundTables(world, rounds, seconds);

  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/tobrin-kit-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string kitPath = std::string(folder) + "/sixteen.kit";
  // The temporary stream is closed at the end of this statement, so the whole file is written
  // before a plugin opens it.
  std::ofstream(kitPath, std::ios::binary) << tobrin::bench::SixteenPadKit();
  std::printf("\nthe kit instrument, 16 pads, all struck every 64 blocks: run() per second of audio, best / median\n");
  std::printf("%8s %8s %27s %27s\n", "rate", "latency", "all sounding (ms, % core)", "all idle (ms, % core)");
  for (const tobrin::lv2::KitVariant* variant : tobrin::lv2::kKitVariants) {
    std::printf("%s\n", variant->name);
    for (const double rate : {double{tobrin::kMachineRate}, 48000.0}) {
      const Figures sounding =
          Measure(rounds, [&] { return KitCostPerSecond(world, rate, true, kitPath, seconds, *variant); });
      const Figures idle = Measure(rounds, [&] { return KitCostPerSecond(world, rate, false, kitPath, seconds, *variant); });
      // No block has to be run here, unlike for Instance: the constructor has already run one, so
      // the latency port has been written.
      const KitInstance probe(world, rate, kitPath, *variant);
      std::printf("%8.0f %5.0f fr %7.2f / %7.2f (%5.2f %%) %7.4f / %7.4f (%5.3f %%)\n", rate, probe.Latency(),
                  sounding.best, sounding.median, sounding.median / 10.0, idle.best, idle.median, idle.median / 10.0);
    }
  }

  // One pad against the single-sound instrument: the same kick, the same
  // notes, each round measuring both one after the other.
  const std::string kickKitPath = std::string(folder) + "/kick-first.kit";
  std::ofstream(kickKitPath, std::ios::binary) << tobrin::bench::KickFirstSixteenPadKit();
  std::printf("\nthe kit instrument, its first pad (the default kick) struck every %.2f s, against the single-sound\n"
              "instrument playing the same notes, measured in the same rounds: best / median\n",
              kNoteInterval);
  std::printf("%8s %21s %21s %17s\n", "rate", "kit, one pad (ms)", "single sound (ms)", "kit / single");
  for (const double rate : {double{tobrin::kMachineRate}, 48000.0}) {
    std::vector<double> kitCosts, singleCosts, ratios;
    for (int r = 0; r < rounds; ++r) {
      const double kitCost = KitOnePadCostPerSecond(world, rate, kickKitPath, seconds);
      const double singleCost = CostPerSecond(world, rate, true, 1, seconds);
      kitCosts.push_back(kitCost);
      singleCosts.push_back(singleCost);
      // The ratio is taken within a round, so a slow spell of the computer tends to touch both
      // costs. The printed ratios are thus not quotients of the printed costs: kit costs 3 and 2
      // against single costs 2 and 1 give ratios 1.5 and 2.0, a best of 1.5, though best over best
      // is 2.0.
      ratios.push_back(kitCost / singleCost);
    }
    // Takes the vector by value, so sorting leaves the caller's round order alone.
    const auto figures = [](std::vector<double> values) {
      std::sort(values.begin(), values.end());
      return Figures{values.front(), values[values.size() / 2]};
    };
    const Figures kitFigures = figures(kitCosts), singleFigures = figures(singleCosts), ratioFigures = figures(ratios);
    std::printf("%8.0f %9.3f / %9.3f %9.3f / %9.3f %7.2f / %7.2f\n", rate, kitFigures.best, kitFigures.median,
                singleFigures.best, singleFigures.median, ratioFigures.best, ratioFigures.median);
  }
  // Both files go first because rmdir removes only an empty folder.
  std::remove(kickKitPath.c_str());
  std::remove(kitPath.c_str());
  rmdir(folder);
  // Comes last, since the plugin pointers in world die with it. The instances were local to the
  // calls and loops above and are already freed.
  lilv_world_free(world.world);
  return 0;
}
