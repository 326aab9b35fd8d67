// The kit window's model fed by the real kit instrument: what its notify
// output reports after a new instance's first run (the start kit) and a
// struck pad lands in the model, the model's audition note plays that pad,
// its kit text installs a kit that comes back through notify; and damaged
// messages change nothing.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/parameter_list.h"
#include "document/sound_resolution.h"
#include "document_files/folder_document_source.h"
#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"
#include "lv2/kit_report.h"
#include "lv2ui/kit_model.h"

namespace tobrin_test {
namespace {

struct Urids {
  std::map<std::string, LV2_URID> ids;
  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
    auto& ids = static_cast<Urids*>(handle)->ids;
    return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
  }
  LV2_URID_Map map{this, &Urids::Map};
  LV2_URID operator()(const char* uri) { return Map(this, uri); }
};

// The kit plugin with every port connected; its worker run straight away.
class KitPlugin {
 public:
  KitPlugin() {
    setenv("LV2_PATH", TOBRIN_LV2_PATH, 1);
    world_ = lilv_world_new();
    lilv_world_load_all(world_);
    LilvNode* uri = lilv_new_uri(world_, tobrin::lv2::kKitPluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    if (plugin == nullptr) return;
    schedule_ = {this, &KitPlugin::Schedule};
    job_.reserve(control_.size());  // scheduling from run() allocates nothing
    const LV2_Feature mapFeature{LV2_URID__map, &urids.map};
    const LV2_Feature scheduleFeature{LV2_WORKER__schedule, &schedule_};
    const LV2_Feature* features[] = {&mapFeature, &scheduleFeature, nullptr};
    instance_ = lilv_plugin_instantiate(plugin, 44100.0, features);
    if (instance_ == nullptr) return;
    worker_ = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    for (uint32_t port = 1; port < tobrin::lv2::kKitFirstLevelPort; ++port)
      lilv_instance_connect_port(instance_, port, audio_[port].data());
    for (uint32_t port = tobrin::lv2::kKitFirstLevelPort; port <= tobrin::lv2::kKitLatencyPort; ++port)
      lilv_instance_connect_port(instance_, port, &controls_[port]);
    lilv_instance_connect_port(instance_, tobrin::lv2::kKitControlPort, control_.data());
    lilv_instance_connect_port(instance_, tobrin::lv2::kKitNotifyPort, notify_.data());
    lilv_instance_activate(instance_);
  }
  ~KitPlugin() {
    if (instance_ != nullptr) {
      lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
    lilv_world_free(world_);
  }
  bool Valid() const { return instance_ != nullptr; }

  // One run of 64 frames with `messages` (whole atoms) at frame 0; returns
  // the notify output's events as port_event would hand them on, and the
  // peak of pad `pad`'s output.
  std::vector<std::vector<uint8_t>> Run(const std::vector<std::vector<uint8_t>>& messages, std::size_t pad = 0,
                                        float* peak = nullptr) {
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.map);
    lv2_atom_forge_set_buffer(&forge, control_.data(), control_.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    for (const auto& message : messages) {
      lv2_atom_forge_frame_time(&forge, 0);
      lv2_atom_forge_write(&forge, message.data(), static_cast<uint32_t>(message.size()));
    }
    lv2_atom_forge_pop(&forge, &frame);
    auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
    notify->atom = {static_cast<uint32_t>(notify_.size() - sizeof(LV2_Atom)), urids(LV2_ATOM__Chunk)};
    if (responsePending_) {
      responsePending_ = false;
      worker_->work_response(lilv_instance_get_handle(instance_), static_cast<uint32_t>(response_.size()), response_.data());
    }
    lilv_instance_run(instance_, 64);
    if (jobPending_) {
      jobPending_ = false;
      worker_->work(lilv_instance_get_handle(instance_), &KitPlugin::Respond, this, static_cast<uint32_t>(job_.size()),
                    job_.data());
    }
    if (peak != nullptr) {
      *peak = 0;
      for (float s : audio_[tobrin::lv2::kKitFirstPadOutputPort + pad]) *peak = std::max(*peak, std::abs(s));
    }
    std::vector<std::vector<uint8_t>> events;
    LV2_ATOM_SEQUENCE_FOREACH(notify, event) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&event->body);
      events.emplace_back(bytes, bytes + sizeof(LV2_Atom) + event->body.size);
    }
    return events;
  }

  Urids urids;

 private:
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto& self = *static_cast<KitPlugin*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(data);
    self.job_.assign(bytes, bytes + size);
    self.jobPending_ = true;
    return LV2_WORKER_SUCCESS;
  }
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto& self = *static_cast<KitPlugin*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(data);
    self.response_.assign(bytes, bytes + size);
    self.responsePending_ = true;
    return LV2_WORKER_SUCCESS;
  }

  LilvWorld* world_ = nullptr;
  LilvInstance* instance_ = nullptr;
  const LV2_Worker_Interface* worker_ = nullptr;
  LV2_Worker_Schedule schedule_{};
  std::vector<uint8_t> job_, response_;
  bool jobPending_ = false, responsePending_ = false;
  std::array<std::array<float, 64>, tobrin::lv2::kKitFirstLevelPort> audio_{};
  std::array<float, tobrin::lv2::kKitPortCount> controls_{};
  alignas(8) std::array<uint8_t, 65536> control_{};
  alignas(8) std::array<uint8_t, 32768> notify_{};
};

std::size_t Receive(tobrin::ui::KitModel& model, const std::vector<std::vector<uint8_t>>& events) {
  std::size_t taken = 0;
  for (const auto& event : events)
    taken += model.Receive(reinterpret_cast<const LV2_Atom*>(event.data()), static_cast<uint32_t>(event.size()));
  return taken;
}

TEST(KitModel, FollowsTheRealPluginsStartKitItsStrikesAndAnEditedText) {
  KitPlugin plugin;
  ASSERT_TRUE(plugin.Valid());
  tobrin::ui::KitModel model(plugin.urids.map);
  std::vector<tobrin::ui::KitModel::Change> changes;
  model.Listen([&](tobrin::ui::KitModel::Change change) { changes.push_back(change); });
  EXPECT_EQ(Receive(model, plugin.Run({})), 1u);
  EXPECT_EQ(model.Name(), "classic-electronic");
  ASSERT_GE(model.Pads().size(), 9u);
  EXPECT_EQ(model.Pads()[0].name, "kick");
  EXPECT_EQ(model.Pads()[0].note, 36);
  EXPECT_EQ(model.Pads()[1].levelDb, -3.0f);
  EXPECT_EQ(model.Pads()[4].choke, "hats");
  EXPECT_EQ(model.Pads()[4].pan, 0.2f);
  // The model's audition note plays the pad, and the strike comes back.
  float peak = 0;
  EXPECT_EQ(Receive(model, plugin.Run({model.AuditionMessage(2, true, 100)}, 2, &peak)), 1u);
  EXPECT_GT(peak, 0.001f);
  EXPECT_EQ(model.Struck(), 1u << 2);
  EXPECT_TRUE(model.AuditionMessage(model.Pads().size(), true, 100).empty());
  // An edited text: scheduled in one run, installed and reported in the next.
  plugin.Run({model.KitTextMessage("tobrin-kit 1\npad rim E1 F1=900 AmpLen1:1=20 choke sticks\n")});
  EXPECT_EQ(Receive(model, plugin.Run({})), 1u);
  ASSERT_EQ(model.Pads().size(), 1u);
  EXPECT_EQ(model.Pads()[0].name, "rim");
  EXPECT_EQ(model.Pads()[0].choke, "sticks");
  // A text that does not load comes back as the failure, with its place.
  plugin.Run({model.KitTextMessage("tobrin-kit 1\npad a C1\npad b C1\n")});
  EXPECT_EQ(Receive(model, plugin.Run({})), 1u);
  EXPECT_NE(model.Failure().find(":3:"), std::string::npos) << model.Failure();
  EXPECT_EQ(model.Pads().size(), 1u);
  using Change = tobrin::ui::KitModel::Change;
  EXPECT_EQ(changes, (std::vector<Change>{Change::Kit, Change::Activity, Change::Kit, Change::Failure}));
}

TEST(KitModel, DamagedMessagesChangeNothing) {
  KitPlugin plugin;
  ASSERT_TRUE(plugin.Valid());
  tobrin::ui::KitModel model(plugin.urids.map);
  const std::vector<std::vector<uint8_t>> events = plugin.Run({});
  ASSERT_EQ(events.size(), 1u);
  const std::vector<uint8_t>& report = events[0];
  int told = 0;
  model.Listen([&](tobrin::ui::KitModel::Change) { ++told; });
  // Every shorter cut of the report, and the report with its size claiming
  // more than it holds.
  for (std::size_t size = 0; size < report.size(); size += 7)
    EXPECT_FALSE(model.Receive(reinterpret_cast<const LV2_Atom*>(report.data()), static_cast<uint32_t>(size))) << size;
  std::vector<uint8_t> lying = report;
  reinterpret_cast<LV2_Atom*>(lying.data())->size += 64;
  EXPECT_FALSE(model.Receive(reinterpret_cast<const LV2_Atom*>(lying.data()), static_cast<uint32_t>(lying.size())));
  EXPECT_FALSE(model.Receive(nullptr, 0));
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(model.Pads().empty());
  EXPECT_TRUE(model.Receive(reinterpret_cast<const LV2_Atom*>(report.data()), static_cast<uint32_t>(report.size())));
  EXPECT_EQ(told, 1);
}

static_assert(tobrin::ui::kLongestChokeGroup == tobrin::lv2::kReportChokeBytes,
              "the window gives no pad a choke group the plugin would report cut");

// The kit `text` read from `path` as the plugin resolves it.
tobrin::document::ResolvedKit Resolve(const std::string& text, const std::string& path) {
  namespace doc = tobrin::document;
  const doc::FolderDocumentSource source(std::string(TOBRIN_UI_BUNDLE) + "presets", std::string(TOBRIN_UI_BUNDLE) + "kits",
                                         doc::BoundedFileReader(1 << 22));
  auto resolved = doc::ResolveKitText(doc::TableParameters(), source, text, path);
  EXPECT_TRUE(resolved.Ok()) << (resolved.Ok() ? "" : resolved.Error().Text());
  return resolved.Ok() ? resolved.Value() : doc::ResolvedKit{};
}

std::string FileText(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
    std::fclose(file);
  }
  return text;
}

// Each pad's sound is what the plugin plays (its presets resolved from the
// bundle), and the text the model writes, presets inline, resolves to the
// same pads: names, notes, levels, pans, choke groups and every value.
TEST(KitModel, PadSoundsAreThePluginsAndTheModelsTextResolvesToTheSameKit) {
  const std::string folder = std::string(TOBRIN_UI_BUNDLE) + "kits/";
  const std::string edges = std::string(::testing::TempDir()) + "edges.kit";
  {
    FILE* file = std::fopen(edges.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("tobrin-kit 1\n# extremes of every option\npad a C-2 level -60 pan -1 choke a-b_c\n"
               "pad b G8 noise-hat level 12 pan 1 F1wave=5\npad c 64 level -0.01 pan 0.05 Amp1:3=254 AmpLen1:3=2\n",
               file);
    std::fclose(file);
  }
  for (const std::string& path : {folder + "classic-electronic.kit", folder + "metal-noise.kit", edges}) {
    SCOPED_TRACE(path);
    KitPlugin plugin;
    ASSERT_TRUE(plugin.Valid());
    tobrin::ui::KitModel model(plugin.urids.map);
    plugin.Run({});
    plugin.Run({model.KitFileMessage(path)});
    ASSERT_EQ(Receive(model, plugin.Run({})), 1u) << model.Failure();
    EXPECT_EQ(model.Path(), path);
    const tobrin::document::ResolvedKit file = Resolve(FileText(path), path);
    const tobrin::document::ResolvedKit written = Resolve(model.Text(), path);
    ASSERT_EQ(model.Pads().size(), file.kit.pads.size());
    ASSERT_EQ(written.kit.pads.size(), file.kit.pads.size());
    for (std::size_t p = 0; p < file.kit.pads.size(); ++p) {
      const auto& pad = model.Pads()[p];
      SCOPED_TRACE(pad.name);
      EXPECT_TRUE(pad.soundReported);
      std::vector<int64_t> expected = file.padValues[p];
      expected[0] = 0;
      EXPECT_EQ(pad.values, expected);
      std::vector<int64_t> rewritten = written.padValues[p];
      rewritten[0] = 0;
      EXPECT_EQ(rewritten, expected);
      const auto& a = file.kit.pads[p];
      const auto& b = written.kit.pads[p];
      EXPECT_EQ(b.name, a.name);
      EXPECT_EQ(b.note, a.note);
      EXPECT_EQ(b.levelHundredths, a.levelHundredths);
      EXPECT_EQ(b.panHundredths, a.panHundredths);
      EXPECT_EQ(b.chokeGroup < 0, a.chokeGroup < 0);
      if (a.chokeGroup >= 0) {
        EXPECT_EQ(written.kit.chokeGroups[static_cast<std::size_t>(b.chokeGroup)],
                  file.kit.chokeGroups[static_cast<std::size_t>(a.chokeGroup)]);
      }
    }
  }
  std::remove(edges.c_str());
}

// The largest text the window sends, a kit of 16 pads with long names that
// sets every parameter of every pad, fits the control input's buffer the
// plugin asks hosts for, and the plugin plays it.
TEST(KitModel, TheLargestKitTextFitsTheControlInput) {
  namespace doc = tobrin::document;
  std::string full = "tobrin-kit 1\n";
  for (int p = 0; p < 16; ++p) {
    full += "pad " + std::string(60, static_cast<char>('a' + p)) + "-" + std::to_string(p) + " " + std::to_string(30 + p);
    for (const auto& parameter : doc::TableParameters()) {
      if (parameter.name == "Trigger") continue;
      const int value = parameter.defaultValue == parameter.maximum ? parameter.minimum : parameter.maximum;
      full += " " + doc::ParameterLabel(doc::TableParameters(), parameter.index) + "=" + std::to_string(value);
    }
    full += " level -59.99 pan -0.99 choke " + std::string(32, 'g') + "\n";
  }
  KitPlugin plugin;
  ASSERT_TRUE(plugin.Valid());
  tobrin::ui::KitModel model(plugin.urids.map);
  plugin.Run({});
  plugin.Run({model.KitTextMessage(full)});
  ASSERT_EQ(Receive(model, plugin.Run({})), 1u) << model.Failure();
  ASSERT_EQ(model.Pads().size(), 16u);
  const std::vector<uint8_t> message = model.KitTextMessage(model.Text());
  // In the host's sequence: the sequence's header and body, and the event's frame time.
  EXPECT_LE(sizeof(LV2_Atom_Sequence) + sizeof(LV2_Atom_Event) + message.size(), tobrin::lv2::kKitControlMinimumSize)
      << message.size();
  plugin.Run({message});
  ASSERT_EQ(Receive(model, plugin.Run({})), 1u) << model.Failure();
  EXPECT_TRUE(model.Failure().empty());
}

// While edits are on their way, the report of an older text would undo the
// later ones: the model waits for the report of the last text it sent.
TEST(KitModel, ReportsOfOlderTextsDoNotUndoLaterEdits) {
  KitPlugin plugin;
  ASSERT_TRUE(plugin.Valid());
  tobrin::ui::KitModel model(plugin.urids.map);
  ASSERT_EQ(Receive(model, plugin.Run({})), 1u);
  int edits = 0;
  model.Listen([&](tobrin::ui::KitModel::Change change) { edits += change == tobrin::ui::KitModel::Change::Edit; });
  EXPECT_EQ(model.SetPadLevel(0, -100), std::nullopt);
  const auto first = model.KitTextMessage(model.Text());
  model.TextSent();
  EXPECT_EQ(model.SetPadLevel(0, -200), std::nullopt);
  const auto second = model.KitTextMessage(model.Text());
  model.TextSent();
  EXPECT_EQ(edits, 2);
  plugin.Run({first});
  Receive(model, plugin.Run({second}));  // the first text's report
  EXPECT_EQ(model.Pads()[0].levelDb, -2.0f);
  Receive(model, plugin.Run({}));  // the second's
  EXPECT_EQ(model.Pads()[0].levelDb, -2.0f);
  // From then on the plugin's reports count again.
  plugin.Run({model.KitTextMessage("tobrin-kit 1\npad rim E1\n")});
  Receive(model, plugin.Run({}));
  ASSERT_EQ(model.Pads().size(), 1u);
  EXPECT_EQ(model.Pads()[0].name, "rim");
  // An edit to the same value is none.
  EXPECT_EQ(model.SetPadNote(0, 40), std::nullopt);
  EXPECT_EQ(edits, 2);
}

}  // namespace
}  // namespace tobrin_test
