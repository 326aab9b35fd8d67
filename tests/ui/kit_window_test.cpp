// The kit instrument's own window in the project's UI host under Xvfb, fed
// by the real plugin through lilv: what its notify output reports fills the
// grid, real X input (XTest) auditions pads and edits them, and what the
// window writes, given back to the plugin, plays the edited kit.
// GoogleTest and the project's headers before Xlib, whose macros (None,
// Bool, Success) their names would meet.
#include <gtest/gtest.h>

#include "document/kit_file.h"
#include "document/parameter_list.h"
#include "document/sound_resolution.h"
#include "document_files/folder_document_source.h"
#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"
#include "lv2/kit_variant.h"
#include "tests/lv2/kit_host.h"
#include <lv2/state/state.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/ui_host.h"
#include "tests/ui/xvfb_server.h"

namespace tobrin_test {
namespace {

namespace doc = tobrin::document;
using tobrin::lv2_test::KitAudio;
using tobrin::lv2_test::KitFiles;
using tobrin::lv2_test::KitRunner;

constexpr const char* kKitUri = "urn:tobrin:lv2:kit";
constexpr uint32_t kF1Port = 2;  // the single-sound window's port of F1, the control's name in both windows

// Built on the first call and then shared by the tests. The folder names are appended directly, so
// TOBRIN_UI_BUNDLE has to end in a slash. The reader's bound, 1 << 22, is 4,194,304.
const doc::FolderDocumentSource& Bundle() {
  static const doc::FolderDocumentSource source(std::string(TOBRIN_UI_BUNDLE) + "presets",
                                                std::string(TOBRIN_UI_BUNDLE) + "kits", doc::BoundedFileReader(1 << 22));
  return source;
}

// Read in binary so that raw renders compare byte for byte. A file that cannot be opened gives an
// empty string and no error, so a caller has to check for content where that matters.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The kit `text` resolved as the plugin resolves it.
doc::ResolvedKit Resolve(const std::string& text, const std::string& path) {
  auto resolved = doc::ResolveKitText(doc::TableParameters(), Bundle(), text, path);
  // This function returns a value, so it cannot use an ASSERT macro. A kit that fails to resolve
  // is recorded as a test failure and comes back with no pads, so check the pad count before
  // indexing into it.
  EXPECT_TRUE(resolved.Ok()) << (resolved.Ok() ? "" : resolved.Error().Text());
  return resolved.Ok() ? resolved.Value() : doc::ResolvedKit{};
}

// Holds one X connection and one plugin instance for each test. Nothing links window and plugin by
// itself: a test carries the window's writes over with GiveToPlugin and the plugin's reports back
// with Forward, or with AtomEvent and Idle by hand.
class KitWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (TestDisplay(why).empty()) GTEST_SKIP() << why;
    // The null name makes Xlib read DISPLAY.
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    ASSERT_TRUE(plugin_->Valid());
    // Atoms cross between window and plugin as raw bytes with their URIDs inside, so the host side
    // must map URIs to the same numbers as the plugin's world does.
    UseUridMap([](const char* uri) { return tobrin::lv2_test::PluginWorld::Get().Mapper().Map(uri); });
  }
  void TearDown() override {
    UseUridMap(nullptr);
    // GoogleTest runs TearDown after a skipped SetUp too, and then no display was opened.
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  // Runs the plugin a block and hands every notify event to the window.
  void Forward(UiHost& host, const std::vector<tobrin::lv2_test::MidiAt>& notes = {}) {
    plugin_->Run(64, 64, notes);
    // Taking the notifications here also picks up what an earlier GiveToPlugin left waiting, which
    // is why the tests call the two in that order.
    for (const auto& atom : plugin_->TakeNotifications()) host.AtomEvent(tobrin::lv2::kKitNotifyPort, atom);
    host.Idle();
  }
  // The window's messages to the control input, given to the plugin.
  void GiveToPlugin(const UiHost& host, std::size_t from) {
    // `from` is an index into host.writes. A size noted before an action replays only what that
    // action wrote, while 0 replays everything since the window opened, its first request
    // included. Writes to other ports are left out. The plugin's answer stays queued until someone
    // takes its notifications.
    std::vector<std::vector<uint8_t>> atoms;
    for (std::size_t i = from; i < host.writes.size(); ++i)
      if (host.writes[i].port == tobrin::lv2::kKitControlPort) atoms.push_back(host.writes[i].data);
    plugin_->SendFirst(std::move(atoms));
    plugin_->Run(64, 64);
  }
  Display* display_ = nullptr;
  std::unique_ptr<KitRunner> plugin_ = std::make_unique<KitRunner>();
  const std::string startKit_ = std::string(TOBRIN_UI_BUNDLE) + "kits/classic-electronic.kit";
};

// The text of the last patch:Set of the kit's text the window wrote, or "".
std::string LastKitText(UiHost& host) {
  const LV2_URID source = host.Map(tobrin::lv2::kKitSourceUri);
  // Walks from the newest write back, so the first match is the last kit sent. Notes and patch:Get
  // requests on the same port fail one of the checks below and are passed over.
  for (auto it = host.writes.rbegin(); it != host.writes.rend(); ++it) {
    if (it->port != tobrin::lv2::kKitControlPort || it->format != host.Map(LV2_ATOM__eventTransfer)) continue;
    const auto* atom = reinterpret_cast<const LV2_Atom*>(it->data.data());
    // The type has to be checked before the cast: a MIDI atom has no object body to read.
    if (atom->type != host.Map(LV2_ATOM__Object)) continue;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    const LV2_Atom *property = nullptr, *value = nullptr;
    // Keys that the object lacks leave their pointers null, and the closing 0 ends the variable
    // argument list.
    lv2_atom_object_get(object, host.Map(LV2_PATCH__property), &property, host.Map(LV2_PATCH__value), &value, 0);
    if (object->body.otype != host.Map(LV2_PATCH__Set) || property == nullptr || value == nullptr) continue;
    if (reinterpret_cast<const LV2_Atom_URID*>(property)->body != source || value->type != host.Map(LV2_ATOM__String))
      continue;
    // An LV2 string atom ends in a NUL byte, so its body can be read as a C string. The returned
    // std::string is a copy and outlives the write.
    return static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
  }
  return "";
}

TEST_F(KitWindowTest, ThePluginsReportsFillTheGridLightThePadsAndShowALoadError) {
  UiHost host(display_, 0.0f, true, kKitUri);
  ASSERT_TRUE(host.Ok());
  // The window asks the plugin for its kit: a patch:Get on the control input.
  ASSERT_FALSE(host.writes.empty());
  EXPECT_EQ(host.writes[0].port, tobrin::lv2::kKitControlPort);
  plugin_->Run(64, 64);
  plugin_->TakeNotifications();  // the start kit's report went out before the window opened
  GiveToPlugin(host, 0);
  const auto reports = plugin_->TakeNotifications();
  // With the start report already taken, this single report can only be the answer to the window's
  // own request.
  ASSERT_EQ(reports.size(), 1u) << host.writes.size();
  for (const auto& atom : reports) host.AtomEvent(tobrin::lv2::kKitNotifyPort, atom);
  host.Idle();
  const doc::ResolvedKit kit = Resolve(ReadFile(startKit_), startKit_);
  ASSERT_EQ(kit.kit.pads.size(), 9u);
  for (std::size_t p = 0; p < kit.kit.pads.size(); ++p) {
    const doc::KitPad& pad = kit.kit.pads[p];
    const std::string shown = host.Text("pad:" + std::to_string(p));
    SCOPED_TRACE(shown);
    // rfind with position 0 tests for a prefix: the label must begin with the pad's name, then its
    // note by name and by number, each on its own line.
    EXPECT_EQ(shown.rfind(pad.name + "\n" + doc::NoteName(pad.note) + " (" + std::to_string(pad.note) + ")\n", 0), 0u);
    // A negative group index means the pad is in no choke group. The suffix is then empty and the
    // check below holds for whatever text is shown.
    const std::string choke = pad.chokeGroup >= 0 ? "\nchoke " + kit.kit.chokeGroups[static_cast<std::size_t>(pad.chokeGroup)] : "";
    // The size is compared first because the subtraction is unsigned and would wrap if the label
    // were shorter than the suffix.
    EXPECT_EQ(shown.size() >= choke.size() && shown.compare(shown.size() - choke.size(), choke.size(), choke) == 0, true);
  }
  // Nine pads take cells 0 to 8, so cell 9 is the first without a pad.
  EXPECT_EQ(host.Text("pad:9"), "");
  EXPECT_EQ(host.Text("selected"), "0");
  // A strike lights its pad; the light goes out again.
  EXPECT_EQ(host.Text("light:2"), "off");
  Forward(host, {tobrin::lv2_test::NoteOn(0, 100, static_cast<uint8_t>(kit.kit.pads[2].note))});
  EXPECT_EQ(host.Text("light:2"), "on");
  EXPECT_EQ(host.Text("light:0"), "off");
  // No further plugin event is sent here, so the window has to put the light out from its own idle
  // calls.
  EXPECT_TRUE(host.IdleUntil([&] { return host.Text("light:2") == "off"; }));
  // A kit that does not load: its place is shown, the pads stay.
  const uint64_t redraws = host.Probe().redrawCount(host.Handle());
  KitFiles files;
  const std::string bad = files.Write("bad.kit", "tobrin-kit 1\npad a C1\npad b C1\n");
  tobrin::lv2_test::Load(*plugin_, bad);
  for (const auto& atom : plugin_->TakeNotifications()) host.AtomEvent(tobrin::lv2::kKitNotifyPort, atom);
  host.Idle();
  EXPECT_EQ(host.Text("failure").rfind(bad + ":3:", 0), 0u) << host.Text("failure");
  EXPECT_GT(host.Probe().redrawCount(host.Handle()), redraws);
  EXPECT_EQ(host.Text("pad:0").rfind("kick\n", 0), 0u);
}

TEST_F(KitWindowTest, ClickingAPadAuditionsItThroughTheAtomInput) {
  UiHost host(display_, 0.0f, true, kKitUri);
  ASSERT_TRUE(host.Ok());
  // The usual opening of these tests: GiveToPlugin delivers the window's request for the kit, and
  // Forward brings the report back and lets the window take it in.
  GiveToPlugin(host, 0);
  Forward(host);
  const std::size_t before = host.writes.size();
  int x, y;
  host.Centre("pad:2", x, y);
  host.Press(x, y);
  host.Release();
  EXPECT_EQ(host.Text("selected"), "2");
  // Press and release write one message each, the note-on first.
  ASSERT_EQ(host.writes.size(), before + 2);
  const int note = doc::ParseKit(ReadFile(startKit_), startKit_).Value().pads[2].note;
  // Status 0x90 is note-on and 0x80 note-off, both on the first MIDI channel, so a click plays at
  // velocity 64 and releases at velocity 0.
  const uint8_t expected[2][3] = {{0x90, static_cast<uint8_t>(note), 64}, {0x80, static_cast<uint8_t>(note), 0}};
  for (std::size_t i = 0; i < 2; ++i) {
    const UiWrite& write = host.writes[before + i];
    EXPECT_EQ(write.port, tobrin::lv2::kKitControlPort);
    EXPECT_EQ(write.format, host.Map(LV2_ATOM__eventTransfer));
    // The atom is a header followed by exactly the three MIDI bytes, with no padding counted in.
    ASSERT_EQ(write.data.size(), sizeof(LV2_Atom) + 3);
    LV2_Atom atom;
    // Copied out instead of cast, since the write is only a vector of bytes.
    std::memcpy(&atom, write.data.data(), sizeof atom);
    EXPECT_EQ(atom.type, host.Map(LV2_MIDI__MidiEvent));
    EXPECT_EQ(std::memcmp(write.data.data() + sizeof atom, expected[i], 3), 0);
  }
  // The note, given to the plugin, sounds the pad.
  plugin_->SendFirst({host.writes[before].data});
  const KitAudio audio = plugin_->Run(4096, 256);
  float peak = 0;
  for (const float sample : audio.pads[2]) peak = std::max(peak, std::fabs(sample));
  // 0.01 of full scale is -40 dB, enough to tell a sounding pad from silence.
  EXPECT_GT(peak, 0.01f);
}

// The stereo kit plugin's window speaks to that plugin's own ports: its
// notify output fills the grid, a click auditions through its control input,
// and the note sounds in its mix.
TEST_F(KitWindowTest, TheStereoKitsWindowSpeaksToItsOwnPorts) {
  const tobrin::lv2::KitVariant& variant = tobrin::lv2::kStereoKitVariant;
  // If both plugins used the same notify port, a window that ignored its variant would pass
  // unnoticed.
  ASSERT_NE(variant.ports.notify, tobrin::lv2::kKitNotifyPort);
  KitRunner stereo(44100.0, false, variant);
  ASSERT_TRUE(stereo.Valid());
  UiHost host(display_, 0.0f, true, variant.uri);
  ASSERT_TRUE(host.Ok());
  // GiveToPlugin and Forward are tied to plugin_ and the other kit's ports, so the same exchange
  // is done by hand here with the variant's ports.
  std::vector<std::vector<uint8_t>> asks;
  for (const UiWrite& write : host.writes)
    if (write.port == variant.ports.control) asks.push_back(write.data);
  ASSERT_FALSE(asks.empty());
  stereo.Run(64, 64);
  // Throws away what the plugin reported on its own, leaving the answer to the window's request
  // for the loop below.
  stereo.TakeNotifications();
  stereo.SendFirst(std::move(asks));
  stereo.Run(64, 64);
  for (const auto& atom : stereo.TakeNotifications()) host.AtomEvent(variant.ports.notify, atom);
  host.Idle();
  const doc::ResolvedKit kit = Resolve(ReadFile(startKit_), startKit_);
  ASSERT_FALSE(kit.kit.pads.empty());
  EXPECT_EQ(host.Text("pad:0").rfind(kit.kit.pads[0].name + "\n", 0), 0u) << host.Text("pad:0");
  const std::size_t before = host.writes.size();
  int x, y;
  host.Centre("pad:0", x, y);
  host.Press(x, y);
  host.Release();
  ASSERT_EQ(host.writes.size(), before + 2);
  EXPECT_EQ(host.writes[before].port, variant.ports.control);
  stereo.SendFirst({host.writes[before].data});
  const KitAudio audio = stereo.Run(4096, 256);
  float peak = 0;
  for (const float sample : audio.left) peak = std::max(peak, std::fabs(sample));
  EXPECT_GT(peak, 0.01f);
}

struct EditCase {
  const char* name;
  const char* part;   // what is clicked: a field or a sound control
  const char* typed;  // then typed, with Return; empty: dragged up 30 pixels instead
};

// Each edit of the selected pad sends the whole kit, whose text, resolved,
// holds exactly the new value for that pad and every other pad unchanged;
// given to the real plugin it plays, is reported back and survives a state
// saved and restored.
TEST_F(KitWindowTest, EditsSendTheWholeKitWithOnlyThatChangeAndThePluginPlaysIt) {
  const EditCase cases[] = {
      {"dragged F1", "port:2", ""},  {"typed F1", "port:2", "440"}, {"note", "field:note", "E1"},
      {"level", "field:level", "-3.5"}, {"pan", "field:pan", "-0.25"}, {"choke", "field:choke", "toms"},
  };
  const doc::ResolvedKit original = Resolve(ReadFile(startKit_), startKit_);
  // The window opens with pad 0 selected, so editing pad 3 also shows that the fields and controls
  // follow the selection.
  constexpr std::size_t kPad = 3;
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    plugin_ = std::make_unique<KitRunner>();  // each case edits the shipped kit afresh
    UiHost host(display_, 0.0f, true, kKitUri);
    ASSERT_TRUE(host.Ok());
    GiveToPlugin(host, 0);
    Forward(host);
    int x, y;
    host.Centre("pad:" + std::to_string(kPad), x, y);
    host.Click(x, y);
    // Taken after the selecting click, so the audition notes of that click are not among the
    // writes given to the plugin later.
    const std::size_t before = host.writes.size();
    host.Centre(c.part, x, y);
    if (c.typed[0] == '\0') {
      host.Press(x, y);
      // Y grows downwards in X, so subtracting 30 drags upwards.
      host.DragTo(x, y - 30);
      host.Release();
    } else {
      host.Click(x, y);
      // A sound control needs Return before it takes typed text; a field takes it straight after
      // the click.
      if (std::string(c.part).rfind("port:", 0) == 0) host.Key(XK_Return);
      // Empties an entry of up to twelve characters, so the new text does not join the old.
      for (int i = 0; i < 12; ++i) host.Key(XK_BackSpace);
      host.Type(c.typed);
      host.Key(XK_Return);
    }
    host.Settle();
    // An empty status means that the window refused nothing.
    EXPECT_EQ(host.Probe().status(host.Handle()), std::string());
    const std::string text = LastKitText(host);
    ASSERT_FALSE(text.empty());
    const doc::ResolvedKit edited = Resolve(text, startKit_);
    ASSERT_EQ(edited.kit.pads.size(), original.kit.pads.size());
    for (std::size_t p = 0; p < original.kit.pads.size(); ++p) {
      const doc::KitPad& a = original.kit.pads[p];
      const doc::KitPad& b = edited.kit.pads[p];
      // The expected values start as the original's and are changed only for the edited pad, so
      // one set of comparisons covers both the edit and the pads that must stay as they were.
      std::vector<int64_t> values = original.padValues[p];
      int note = a.note, level = a.levelHundredths, pan = a.panHundredths;
      std::string choke = a.chokeGroup >= 0 ? original.kit.chokeGroups[static_cast<std::size_t>(a.chokeGroup)] : "";
      if (p == kPad) {
        const std::string name = c.name;
        // Where a drag ends is not known beforehand, so the value the window shows is expected. F1
        // is port 2 but index 1 in the pad's values.
        if (name == "dragged F1") values[1] = static_cast<int64_t>(host.Probe().shownValue(host.Handle(), kF1Port));
        if (name == "typed F1") values[1] = 440;
        // E1 is MIDI note 40, counting from C1 as 36. Level and pan are held in hundredths, so
        // -3.5 becomes -350 and -0.25 becomes -25.
        if (name == "note") note = 40;
        if (name == "level") level = -350;
        if (name == "pan") pan = -25;
        if (name == "choke") choke = "toms";
      }
      EXPECT_EQ(b.name, a.name);
      EXPECT_EQ(b.note, note) << a.name;
      EXPECT_EQ(b.levelHundredths, level) << a.name;
      EXPECT_EQ(b.panHundredths, pan) << a.name;
      // Compared by name, because a group's index has meaning only within its own kit's list.
      EXPECT_EQ(b.chokeGroup >= 0 ? edited.kit.chokeGroups[static_cast<std::size_t>(b.chokeGroup)] : "", choke) << a.name;
      EXPECT_EQ(edited.padValues[p], values) << a.name;
    }
    if (std::string(c.name) == "dragged F1") {
      // The comparison with the shown value would also hold if the drag had done nothing, so the
      // value must be seen to rise as well.
      EXPECT_GT(edited.padValues[kPad][1], original.padValues[kPad][1]);
    }

    // The plugin plays what the window wrote, reports it back, and a state
    // saved then restored into a new instance keeps it.
    GiveToPlugin(host, before);
    plugin_->Run(64, 64);
    for (const auto& atom : plugin_->TakeNotifications()) host.AtomEvent(tobrin::lv2::kKitNotifyPort, atom);
    host.Idle();
    EXPECT_EQ(LastKitText(host), text) << "a report of the same kit sends nothing new";
    KitFiles files;
    // A fresh instance that loads the same text from a file gives the sound the other two must
    // match.
    KitRunner reference;
    tobrin::lv2_test::Load(reference, files.Write("edited.kit", text));
    LilvState* state = lilv_state_new_from_instance(
        tobrin::lv2_test::KitPlugin(), plugin_->Instance(), tobrin::lv2_test::PluginWorld::Get().Mapper().MapFeature(),
        nullptr, nullptr, nullptr, nullptr,
        [](const char*, void*, uint32_t* size, uint32_t* type) -> const void* {
          *size = 0;
          *type = 0;
          // No port value is handed to lilv, so the saved state carries only what the plugin
          // itself stores, and the restored sound cannot come from port settings.
          return nullptr;
        },
        nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE(state, nullptr);
    KitRunner restored;
    lilv_state_restore(state, restored.Instance(), nullptr, nullptr, 0, nullptr);
    lilv_state_free(state);
    const int note = edited.kit.pads[kPad].note;
    const std::vector<tobrin::lv2_test::MidiAt> strike = {tobrin::lv2_test::NoteOn(0, 100, static_cast<uint8_t>(note))};
    // All three instances get the same strike, length and block size, because the samples are
    // compared for exact equality.
    const KitAudio played = plugin_->Run(8192, 256, strike);
    const KitAudio expected = reference.Run(8192, 256, strike);
    const KitAudio reopened = restored.Run(8192, 256, strike);
    EXPECT_EQ(played.left, expected.left);
    EXPECT_EQ(played.right, expected.right);
    EXPECT_EQ(reopened.left, expected.left);
    EXPECT_EQ(played.pads[kPad], expected.pads[kPad]);
  }
}

// A report that arrives while a field is being typed into (another
// window's edit, the host loading a kit) leaves what is typed alone.
TEST_F(KitWindowTest, AReportWhileTypingKeepsWhatIsTyped) {
  UiHost host(display_, 0.0f, true, kKitUri);
  ASSERT_TRUE(host.Ok());
  GiveToPlugin(host, 0);
  Forward(host);
  int x, y;
  // No pad is clicked first: pad 0 is selected when the window opens, and its level is the one
  // checked at the end.
  host.Centre("field:level", x, y);
  host.Click(x, y);
  for (int i = 0; i < 12; ++i) host.Key(XK_BackSpace);
  host.Type("-4");
  GiveToPlugin(host, 0);  // the first write, a patch:Get: the kit is reported again
  for (const auto& atom : plugin_->TakeNotifications()) host.AtomEvent(tobrin::lv2::kKitNotifyPort, atom);
  host.Idle();
  // Continues the "-4" typed before the report. Only if that text survived does the field read
  // -4.5, stored as -450.
  host.Type(".5");
  host.Key(XK_Return);
  host.Settle();
  const std::string text = LastKitText(host);
  ASSERT_FALSE(text.empty()) << host.Probe().status(host.Handle());
  EXPECT_EQ(Resolve(text, startKit_).kit.pads[0].levelHundredths, -450);
}

TEST_F(KitWindowTest, BadFieldValuesAreRefusedWithTheirReasonAndSendNothing) {
  UiHost host(display_, 0.0f, true, kKitUri);
  ASSERT_TRUE(host.Ok());
  GiveToPlugin(host, 0);
  Forward(host);
  // These all edit pad 0, selected from the start. D1 is refused because the snare pad holds it,
  // 13 lies above the 12 dB limit, and -1.234 has a digit more than the hundredths a level is kept
  // in.
  const struct {
    const char* field;
    const char* typed;
    const char* reason;
  } cases[] = {
      {"field:note", "H9", "is no note"},       {"field:note", "D1", "plays pad snare already"},
      {"field:level", "13", "-60 to 12 dB"},    {"field:level", "-1.234", "is no level"},
      {"field:pan", "1.5", "-1 (left) to 1"},   {"field:choke", "9lives", "a choke group is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::size_t before = host.writes.size();
    int x, y;
    host.Centre(c.field, x, y);
    host.Click(x, y);
    // Also clears the refused text a previous case may have left in the same field.
    for (int i = 0; i < 12; ++i) host.Key(XK_BackSpace);
    host.Type(c.typed);
    host.Key(XK_Return);
    host.Settle();
    EXPECT_NE(std::string(host.Probe().status(host.Handle())).find(c.reason), std::string::npos)
        << host.Probe().status(host.Handle());
    // Counted from before the click, so neither opening the field nor the refused entry may write
    // anything.
    EXPECT_EQ(host.writes.size(), before);
  }
}

// "Save kit as…" writes the kit with its pads' presets inline; the built
// tool renders a pattern on it bit for bit as on the shipped kit it came from.
TEST_F(KitWindowTest, SaveKitAsWritesAKitTheToolRendersAsTheOriginal) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const std::string folder = std::filesystem::temp_directory_path() / ("tobrin-kit-ui-" + std::to_string(getpid()));
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  {
    UiHost host(display_, 0.0f, true, kKitUri);
    ASSERT_TRUE(host.Ok());
    GiveToPlugin(host, 0);
    Forward(host);
    int x, y;
    host.Centre("save-kit", x, y);
    host.Click(x, y);
    for (int i = 0; i < 30; ++i) host.Key(XK_BackSpace);
    // Used as a file name this would lead out of the kits folder. The window must refuse it before
    // creating any folder.
    host.Type("../x");
    host.Key(XK_Return);
    EXPECT_NE(std::string(host.Probe().status(host.Handle())).find("a kit name holds"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "/tobrin"));
    // x and y still hold the centre of the save button, so this opens the name entry again.
    host.Click(x, y);
    for (int i = 0; i < 30; ++i) host.Key(XK_BackSpace);
    host.Type("saved");
    host.Key(XK_Return);
    const std::string saved = folder + "/tobrin/kits/saved.kit";
    ASSERT_TRUE(std::filesystem::exists(saved)) << host.Probe().status(host.Handle());
    // In the kit menu now, with the shipped kits; choosing it loads the file.
    host.Centre("kits", x, y);
    host.Click(x, y);
    double box[4];
    // box returns 1 when the named part is laid out, which here means that the open menu lists
    // this shipped kit.
    ASSERT_EQ(host.Probe().box(host.Handle(), "kit:metal-noise", box), 1);
    const std::size_t before = host.writes.size();
    host.Centre("kit:saved", x, y);
    host.Click(x, y);
    ASSERT_EQ(host.writes.size(), before + 1);
    GiveToPlugin(host, before);
    plugin_->Run(64, 64);
    bool reported = false;
    for (const auto& atom : plugin_->TakeNotifications()) {
      host.AtomEvent(tobrin::lv2::kKitNotifyPort, atom);
      reported = true;
    }
    EXPECT_TRUE(reported);
  }
  // Both patterns share these rows, so a difference between the renders can come only from the
  // kit.
  const std::string rows = "tempo 118\nloop 2\n0 kick 90\n0 closed-hat 60\n2 open-hat 70\n4 snare 100\n"
                           "6 clap 80\n8 low-tom 90\n10 mid-tom 90\n12 high-tom 90\n14 deep-kick 70\n";
  const std::string kits = folder + "/tobrin/kits/";
  // Each temporary stream closes at the end of its statement, so the patterns are fully written
  // before the tool reads them.
  std::ofstream(kits + "shipped.pattern") << "tobrin-pattern 1\nkit classic-electronic\n" << rows;
  std::ofstream(kits + "saved.pattern") << "tobrin-pattern 1\nkit ./saved.kit\n" << rows;
  for (const char* name : {"shipped", "saved"}) {
    const std::string command = "'" TOBRIN_TOOL_PATH "' render '" + kits + name + ".pattern' -o '" + kits + name +
                                ".raw' --type raw > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const std::string a = ReadFile(kits + "shipped.raw"), b = ReadFile(kits + "saved.raw");
  // A size in bytes. It keeps two empty or very short outputs from passing as equal.
  EXPECT_GT(a.size(), 44100u);
  // EXPECT_TRUE instead of EXPECT_EQ, so a mismatch does not print the binary contents.
  EXPECT_TRUE(a == b) << "the saved kit renders differently";
  std::filesystem::remove_all(folder);
  unsetenv("XDG_DATA_HOME");
}

// The selected pad's picture is the engine's sound of that pad: its drawn
// samples are `tobrin render`'s of the pad's values.
TEST_F(KitWindowTest, TheSelectedPadsPictureIsTheToolsRenderOfItsSound) {
  UiHost host(display_, 0.0f, true, kKitUri);
  ASSERT_TRUE(host.Ok());
  GiveToPlugin(host, 0);
  Forward(host);
  const doc::ResolvedKit kit = Resolve(ReadFile(startKit_), startKit_);
  for (const std::size_t pad : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(kit.kit.pads[pad].name);
    int x, y;
    host.Centre("pad:" + std::to_string(pad), x, y);
    host.Click(x, y);
    std::string command = "'" TOBRIN_TOOL_PATH "' render -o - --type raw";
    const std::string settings = doc::DescribeValues(doc::TableParameters(), kit.padValues[pad]);
    // The word "defaults" stands for no settings at all, so it is not passed to the tool as an
    // argument.
    if (settings != "defaults") command += " " + settings;
    std::vector<float> expected;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    float block[4096];
    std::size_t count;
    // The tool writes raw floats, scaled here to the 16-bit range: 0.5 becomes 16384. Reading to
    // the end before pclose lets the tool finish its output and exit normally.
    while ((count = fread(block, sizeof(float), 4096, pipe)) > 0)
      for (std::size_t i = 0; i < count; ++i) expected.push_back(block[i] * 32768.0f);
    ASSERT_EQ(pclose(pipe), 0) << command;
    ExpectDrawnIsRender(host, expected);
  }
}

TEST_F(KitWindowTest, IdleWithNothingChangedDrawsNothing) {
  UiHost host(display_, 0.0f, true, kKitUri);
  ASSERT_TRUE(host.Ok());
  GiveToPlugin(host, 0);
  Forward(host);
  // Drawing still pending from the report has to finish first, or it would be counted against the
  // idle calls below.
  host.Settle();
  const uint64_t redraws = host.Probe().redrawCount(host.Handle());
  const std::size_t writes = host.writes.size();
  // In LV2's idle interface a non-zero result means that the window was closed, so each call must
  // return 0.
  for (int i = 0; i < 500; ++i) EXPECT_EQ(host.Idle(), 0);
  EXPECT_EQ(host.Probe().redrawCount(host.Handle()), redraws);
  EXPECT_EQ(host.writes.size(), writes);
}

TEST_F(KitWindowTest, ScaleFactorAndHostResizesLayItOut) {
  // Boxes are x, y, width and height. Cell 15 is measured before any kit is reported, so the
  // layout has to exist without pads, and every number must double at scale 2.
  double single[4], twice[4];
  {
    UiHost host(display_, 0.0f, true, kKitUri);
    ASSERT_TRUE(host.Ok());
    ASSERT_EQ(host.resizeRequests.size(), 1u);
    EXPECT_EQ(host.resizeRequests[0], std::make_pair(920, 740));
    ASSERT_EQ(host.Probe().box(host.Handle(), "pad:15", single), 1);
  }
  UiHost host(display_, 2.0f, true, kKitUri);
  ASSERT_TRUE(host.Ok());
  ASSERT_EQ(host.resizeRequests.size(), 1u);
  EXPECT_EQ(host.resizeRequests[0], std::make_pair(1840, 1480));
  ASSERT_EQ(host.Probe().box(host.Handle(), "pad:15", twice), 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(twice[i], 2 * single[i], 1e-9);
  GiveToPlugin(host, 0);
  Forward(host);
  int x, y;
  host.Centre("pad:5", x, y);
  host.Click(x, y);
  EXPECT_EQ(host.Text("selected"), "5") << "the scaled grid takes the input";
  ASSERT_NE(host.ResizeInterface(), nullptr);
  host.ResizeInterface()->ui_resize(host.Handle(), 1400, 1000);
  // The new size reaches the window through X events, so it is awaited instead of read at once.
  ASSERT_TRUE(host.IdleUntil([&] {
    int width = 0, height = 0;
    host.Probe().size(host.Handle(), &width, &height);
    return width == 1400 && height == 1000;
  }));
  // Each part's right and bottom edges must stay inside the size the host chose.
  for (const char* part : {"pad:15", "field:choke", "port:25", "audition", "save-kit"}) {
    double box[4];
    ASSERT_EQ(host.Probe().box(host.Handle(), part, box), 1) << part;
    EXPECT_LE(box[0] + box[2], 1400) << part;
    EXPECT_LE(box[1] + box[3], 1000) << part;
  }
}

TEST_F(KitWindowTest, HundredWindowsComeAndGoWithoutLeavingAnything) {
  plugin_->Run(64, 64);
  // One report is taken once and replayed to each window, so the loop needs no further plugin
  // runs.
  const std::vector<std::vector<uint8_t>> report = plugin_->TakeNotifications();
  { UiHost warmUp(display_, 0.0f, true, kKitUri); }
  // Counted after one window has come and gone, so anything the process opens once and keeps is
  // already in the baseline.
  const std::size_t files = OpenFileCount();
  const std::size_t windows = RootChildren(display_);
  for (int i = 0; i < 100; ++i) {
    // The two remainders vary independently, so both scales meet both values of the third
    // argument: 0 and false at i = 0, 2 and true at 1, 0 and true at 2, 2 and false at 3.
    UiHost host(display_, i % 2 == 0 ? 0.0f : 2.0f, i % 3 != 0, kKitUri);
    ASSERT_TRUE(host.Ok());
    for (const auto& atom : report) host.AtomEvent(tobrin::lv2::kKitNotifyPort, atom);
    host.Idle();
  }
  EXPECT_EQ(OpenFileCount(), files);
  EXPECT_EQ(RootChildren(display_), windows);
}

}  // namespace
}  // namespace tobrin_test
