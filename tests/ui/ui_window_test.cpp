// The instrument's window in the project's own UI host under Xvfb: real X
// input through XTest, and what reaches the host's write function.
// GoogleTest before Xlib, whose macros (None, Bool) its names would meet.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lv2/preset_file.h"
#include "tests/ui/ui_host.h"
#include "tests/ui/xvfb_server.h"

namespace tobrin_test {
namespace {

// Ports of a few controls (the parameter's index + 1) and of the level.
constexpr uint32_t kF1Port = 2;
constexpr uint32_t kAmpOsc1Port = 5;
constexpr uint32_t kFadeLengthOsc1Port = 8;
constexpr uint32_t kAmpOsc2Port = 13;
constexpr uint32_t kF2WavePort = 17;
constexpr uint32_t kLevelPort = 27;
// The range holds 24 ports. Latency (26) and level (27) lie outside it, so a loop that wants the
// level must run on and pass over 26.
constexpr uint32_t kFirstControlPort = 2;
constexpr uint32_t kLastControlPort = 25;

// Opens a display connection for each test. A skip or failure in SetUp keeps the test body from
// running, but TearDown still runs, hence its null check. Hosts are locals of the test body, so
// they are gone before the connection they use is closed.
class UiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (TestDisplay(why).empty()) GTEST_SKIP() << why;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display* display_ = nullptr;
};

// Keeps the order of the writes and leaves out atoms such as the audition notes.
std::vector<UiWrite> ControlWrites(const UiHost& host) {
  std::vector<UiWrite> out;
  for (const UiWrite& write : host.writes)
    if (write.format == 0) out.push_back(write);
  return out;
}

// Follows one window through its pointer gestures. The steps build on each other: the fine drag
// starts from the value the first drag left, and the double-click has to undo both.
TEST_F(UiWindowTest, DragShiftDragWheelAndDoubleClickWriteTheControlPort) {
  UiHost host(display_);
  ASSERT_TRUE(host.Ok());
  int x, y;
  host.Centre("port:" + std::to_string(kF1Port), x, y);
  host.Press(x, y);
  // Up on the screen is a smaller y, and raises the value.
  host.DragTo(x, y - 40);
  host.Release();
  const float dragged = host.LastValue(kF1Port);
  EXPECT_GT(dragged, 356.0f);
  EXPECT_EQ(host.Probe().shownValue(host.Handle(), kF1Port), dragged);
  for (const UiWrite& write : host.writes) EXPECT_EQ(write.port, kF1Port);

  // 40 pixels with Shift move a tenth as far on the logarithmic scale.
  host.HoldShift(true);
  host.Press(x + 1, y);
  host.DragTo(x + 1, y - 40);
  host.Release();
  host.HoldShift(false);
  const float fine = host.LastValue(kF1Port);
  EXPECT_GT(fine, dragged);
  // Equal distances are equal ratios on this scale, hence the logarithms. If the first drag
  // doubled 356 to 712, ln 2 / 10 = 0.069, and the fine drag should end near 763.
  EXPECT_NEAR(std::log(fine / dragged), std::log(dragged / 356.0f) / 10.0, 0.01);

  // The wheel, one step down on the amplitude: 1/100 of its dB scale
  // (off, then 1/254 to full: 54 dB), 0.54 dB below full.
  host.Centre("port:" + std::to_string(kAmpOsc1Port), x, y);
  host.Click(x, y, 5);
  // 254 * 10^(-0.54 / 20) = 238.7, which rounds to 239.
  EXPECT_EQ(host.LastValue(kAmpOsc1Port), 239.0f);

  // A double-click brings the default back.
  host.Centre("port:" + std::to_string(kF1Port), x, y);
  // Two clicks at one spot count as a double-click because Settle holds them apart for little more
  // than its own 10 ms. The port stood at the fine drag's value, so 356 has to be a new write.
  host.Click(x, y);
  host.Click(x, y);
  EXPECT_EQ(host.LastValue(kF1Port), 356.0f);
}

struct TypedCase {
  uint32_t port;
  const char* typed;
  float expected;
};

// Typed text goes through the window's own reading of units, and both the written and the shown
// value are checked. A2 is note 57 when C3 is 60, twelve semitones below 440 Hz, so 220 Hz. On the
// amplitude, -6 dB is 254 * 10^(-6 / 20) = 127.3, so 127.
TEST_F(UiWindowTest, TypedValuesAreReadInTheControlsOwnUnits) {
  const TypedCase cases[] = {
      {kF1Port, "440", 440.0f},             // Hz
      {kF1Port, "A2", 220.0f},              // a note name, C3 = 60
      {kF1Port, "1.5kHz", 1500.0f},         //
      {kFadeLengthOsc1Port, "10", 127.0f},  // seconds, as the value text says: 127 is "10.00s"
      {kAmpOsc2Port, "-6", 127.0f},         // dB of full level
      {kLevelPort, "-3.5", -3.5f},          // dB
      {kF2WavePort, "Square", 2.0f},        // a value text
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new window for each case, so that LastValue cannot find a write of the case before.
    UiHost host(display_);
    ASSERT_TRUE(host.Ok());
    int x, y;
    host.Centre("port:" + std::to_string(c.port), x, y);
    // On the wave selector this click already writes a value by stepping it; the typed one must
    // come after it.
    host.Click(x, y);
    host.Key(XK_Return);
    host.Type(c.typed);
    host.Key(XK_Return);
    EXPECT_FLOAT_EQ(host.LastValue(c.port), c.expected);
    EXPECT_FLOAT_EQ(static_cast<float>(host.Probe().shownValue(host.Handle(), c.port)), c.expected);
  }
  // Text that is no value changes nothing and says so; Escape drops what
  // was typed; Backspace takes back a character.
  UiHost host(display_);
  ASSERT_TRUE(host.Ok());
  int x, y;
  host.Centre("port:" + std::to_string(kF1Port), x, y);
  host.Click(x, y);
  // Typing on a focused control starts an entry without Return first. The refused and the dropped
  // entry come before the accepted one, because the checks for no control writes cover everything
  // since the window opened.
  host.Type("loud");
  host.Key(XK_Return);
  EXPECT_TRUE(ControlWrites(host).empty());
  EXPECT_NE(std::string(host.Probe().status(host.Handle())).find("is not a value for Osc 1: Start frequency"),
            std::string::npos);
  host.Type("999");
  host.Key(XK_Escape);
  EXPECT_TRUE(ControlWrites(host).empty());
  // Without the Backspace this would be 4400, so 440 shows that exactly one character went.
  host.Type("4400");
  host.Key(XK_BackSpace);
  host.Key(XK_Return);
  EXPECT_EQ(host.LastValue(kF1Port), 440.0f);
}

// Covers stepping by keys for a selector with a few values and for the continuous level.
TEST_F(UiWindowTest, ArrowKeysStepTheFocusedControl) {
  UiHost host(display_);
  ASSERT_TRUE(host.Ok());
  int x, y;
  host.Centre("port:" + std::to_string(kF2WavePort), x, y);
  host.Click(x, y);  // a selector steps by one: Sine, Saw
  EXPECT_EQ(host.LastValue(kF2WavePort), 1.0f);
  host.Key(XK_Up);
  EXPECT_EQ(host.LastValue(kF2WavePort), 2.0f);
  host.Key(XK_Up);  // at its end: nothing to write
  // The two writes are the click's 1 and the first Up's 2. A write of the unchanged value at the
  // end would make three.
  EXPECT_EQ(ControlWrites(host).size(), 2u);
  host.Key(XK_Home);
  EXPECT_EQ(host.LastValue(kF2WavePort), 0.0f);
  host.Centre("port:" + std::to_string(kLevelPort), x, y);
  host.Click(x, y);
  host.Key(XK_Down);
  // A step is 0.66 dB, which the grid makes 0.7.
  EXPECT_FLOAT_EQ(host.LastValue(kLevelPort), -0.7f);  // 1/100 of 66 dB, on the 0.1 dB grid
  host.Key(XK_Down, true);
  // A tenth of 0.66 dB would round to nothing on the 0.1 dB grid, so the least step of 0.1
  // applies: -0.7 becomes -0.8.
  EXPECT_FLOAT_EQ(host.LastValue(kLevelPort), -0.8f);  // Shift: finer, at least one step
}

// Values from the host must change the picture and the controls but not come back as writes, which
// would echo the host's own automation to it.
TEST_F(UiWindowTest, PortEventsChangeWhatIsShownWithoutWritingBack) {
  UiHost host(display_);
  ASSERT_TRUE(host.Ok());
  std::size_t count = 0;
  const float* before = host.Probe().drawnSamples(host.Handle(), &count);
  // Copied, since the probe hands out a pointer to samples that the next drawing may replace.
  const std::vector<float> first(before, before + count);
  const uint64_t redraws = host.Probe().redrawCount(host.Handle());
  host.PortEvent(kF1Port, 1000.0f);
  host.PortEvent(kLevelPort, -12.0f);
  host.PortEvent(26, 25.0f);  // the latency output: not a control of the window
  host.Idle();
  // Three events before one idle cost one redraw: events mark what changed and idle does the
  // drawing.
  EXPECT_EQ(host.Probe().redrawCount(host.Handle()), redraws + 1);
  EXPECT_EQ(host.Probe().shownValue(host.Handle(), kF1Port), 1000.0);
  EXPECT_EQ(host.Probe().shownValue(host.Handle(), kLevelPort), -12.0);
  const float* after = host.Probe().drawnSamples(host.Handle(), &count);
  EXPECT_NE(std::vector<float>(after, after + count), first);
  EXPECT_TRUE(host.writes.empty());
}

TEST_F(UiWindowTest, IdleWithNothingChangedDrawsNothing) {
  UiHost host(display_);
  ASSERT_TRUE(host.Ok());
  // Lets events left from opening the window be handled before the redraws are counted.
  host.Settle();
  const uint64_t redraws = host.Probe().redrawCount(host.Handle());
  // An idle result of 0 tells the host to keep the window open; LV2 uses other values for a window
  // that was closed.
  for (int i = 0; i < 500; ++i) EXPECT_EQ(host.Idle(), 0);
  EXPECT_EQ(host.Probe().redrawCount(host.Handle()), redraws);
  host.PortEvent(kF1Port, 356.0f);  // the value it holds already
  host.Idle();
  EXPECT_EQ(host.Probe().redrawCount(host.Handle()), redraws);
}

// The expected values come from the preset file through the project's own reader, so the test
// holds when the preset is retuned.
TEST_F(UiWindowTest, ChoosingAShippedPresetWritesEveryControl) {
  UiHost host(display_);
  ASSERT_TRUE(host.Ok());
  int x, y;
  host.Centre("presets", x, y);
  host.Click(x, y);
  host.Centre("preset:tom", x, y);
  host.Click(x, y);
  const tobrin::lv2::PresetSettings tom = tobrin::lv2::ReadPresetFile(TOBRIN_SOURCE_DIR "/presets/tom.preset");
  const std::vector<UiWrite> writes = ControlWrites(host);
  // 25 - 2 + 1 = 24 writes: the level is not among them.
  ASSERT_EQ(writes.size(), kLastControlPort - kFirstControlPort + 1);
  for (const UiWrite& write : writes) {
    // The range is checked before the port serves as an index.
    ASSERT_GE(write.port, kFirstControlPort);
    ASSERT_LE(write.port, kLastControlPort);
    const std::size_t parameter = write.port - 1;
    // Port 2 is parameter 1. A parameter the file does not set must be written with its default,
    // or the previous sound's value would remain.
    const int expected = tom.values[parameter].value_or(tobrin::kParameters[parameter].defaultValue);
    EXPECT_EQ(write.Value(), static_cast<float>(expected)) << "port " << write.port;
  }
}

TEST_F(UiWindowTest, SavedPresetIsAFileInTheUserFolderAndInTheMenu) {
  // The process ID keeps test programs that run at the same time out of each other's folders.
  const std::string folder = std::filesystem::temp_directory_path() / ("tobrin-ui-" + std::to_string(getpid()));
  // Set before the window is made, so that the user's real presets are neither read nor written.
  // The inner block closes the window before the folder is removed and the variable unset.
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  {
    UiHost host(display_);
    ASSERT_TRUE(host.Ok());
    host.PortEvent(kF1Port, 500.0f);
    int x, y;
    // A name that is only a space is refused, and nothing is written.
    host.Centre("save", x, y);
    host.Click(x, y);
    host.Type(" ");
    host.Key(XK_Return);
    EXPECT_NE(std::string(host.Probe().status(host.Handle())).find("a preset name holds"), std::string::npos);
    // A refused name must not even create the folder.
    EXPECT_FALSE(std::filesystem::exists(folder + "/tobrin/presets"));

    // x and y still hold the centre of the save button.
    host.Click(x, y);
    host.Type("my kick");
    host.Key(XK_Return);
    const std::string path = folder + "/tobrin/presets/my kick.preset";
    ASSERT_TRUE(std::filesystem::exists(path)) << host.Probe().status(host.Handle());
    const tobrin::lv2::PresetSettings saved = tobrin::lv2::ReadPresetFile(path);
    // Index 1 is the parameter behind port 2, which the port event set to 500.
    EXPECT_EQ(saved.values[1], 500);
    host.Centre("presets", x, y);
    host.Click(x, y);
    double box[4];
    EXPECT_EQ(host.Probe().box(host.Handle(), "preset:my kick", box), 1);
  }
  std::filesystem::remove_all(folder);
  unsetenv("XDG_DATA_HOME");
}

// Sixty presets are more than a short list holds. Their F1 values run from 100 to 159, so the
// value written tells which one was chosen.
TEST_F(UiWindowTest, EveryPresetOfALongMenuCanBeReachedAndChosen) {
  const std::string folder = std::filesystem::temp_directory_path() / ("tobrin-ui-many-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder + "/tobrin/presets");
  for (int i = 0; i < 60; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/tobrin/presets/kick %02d.preset", folder.c_str(), i);
    FILE* file = std::fopen(name, "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "tobrin-preset 1\nF1 = %d\n", 100 + i);
    std::fclose(file);
  }
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  {
    UiHost host(display_);
    ASSERT_TRUE(host.Ok());
    int x, y;
    host.Centre("presets", x, y);
    host.Click(x, y);
    double box[4];
    ASSERT_EQ(host.Probe().box(host.Handle(), "preset:kick 59", box), 1);
    // 920 x 600 is the window's size at scale 1; the last entry must lie wholly inside it to be
    // clickable.
    EXPECT_LE(box[0] + box[2], 920);
    EXPECT_LE(box[1] + box[3], 600);
    host.Centre("preset:kick 59", x, y);
    host.Click(x, y);
    // The file of "kick 59" holds 100 + 59.
    EXPECT_EQ(host.LastValue(kF1Port), 159.0f);
  }
  std::filesystem::remove_all(folder);
  unsetenv("XDG_DATA_HOME");
}

TEST_F(UiWindowTest, UserPresetThatDoesNotReadIsListedWithItsPlaceAndWritesNothing) {
  const std::string folder = std::filesystem::temp_directory_path() / ("tobrin-ui-bad-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder + "/tobrin/presets");
  {
    FILE* file = std::fopen((folder + "/tobrin/presets/broken.preset").c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The value out of range is on the second line, and that is the line number the status has to
    // name.
    std::fputs("tobrin-preset 1\nF1 = 99999\n", file);
    std::fclose(file);
  }
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  {
    UiHost host(display_);
    ASSERT_TRUE(host.Ok());
    int x, y;
    host.Centre("presets", x, y);
    host.Click(x, y);
    host.Centre("preset:broken", x, y);
    host.Click(x, y);
    // Looks at all writes, not just control writes, so that a broken preset may not send a note
    // either.
    EXPECT_TRUE(host.writes.empty());
    const std::string status = host.Probe().status(host.Handle());
    EXPECT_NE(status.find("broken.preset:2:"), std::string::npos) << status;
  }
  std::filesystem::remove_all(folder);
  unsetenv("XDG_DATA_HOME");
}

// A press and a release must give exactly two writes, both atoms on port 0 and no control value.
TEST_F(UiWindowTest, AuditionPadSendsNoteOnAndOffThroughTheAtomInput) {
  UiHost host(display_);
  ASSERT_TRUE(host.Ok());
  int x, y;
  host.Centre("audition", x, y);
  host.Press(x, y);
  host.Release();
  ASSERT_EQ(host.writes.size(), 2u);
  // The host's map returns the IDs the window was given for the same URIs, so the two can be
  // compared as numbers.
  const LV2_URID transfer = host.Map(LV2_ATOM__eventTransfer);
  const LV2_URID midi = host.Map(LV2_MIDI__MidiEvent);
  // Note on and note off on the first MIDI channel for note 60, with velocities 64 and 0.
  const uint8_t expected[2][3] = {{0x90, 60, 64}, {0x80, 60, 0}};
  for (std::size_t i = 0; i < 2; ++i) {
    const UiWrite& write = host.writes[i];
    EXPECT_EQ(write.port, 0u);
    EXPECT_EQ(write.format, transfer);
    // The write is the 8-byte atom header and three MIDI bytes, while the size field checked below
    // counts the three alone.
    ASSERT_EQ(write.data.size(), sizeof(LV2_Atom) + 3);
    LV2_Atom atom;
    std::memcpy(&atom, write.data.data(), sizeof atom);
    EXPECT_EQ(atom.size, 3u);
    EXPECT_EQ(atom.type, midi);
    EXPECT_EQ(std::memcmp(write.data.data() + sizeof atom, expected[i], 3), 0);
  }
}

// Whether every control's box lies inside the window.
void ExpectControlsInside(const UiHost& host, int width, int height) {
  for (uint32_t port = kFirstControlPort; port <= kLevelPort; ++port) {
    // Port 26 is the latency output, which has no control and so no box.
    if (port == 26) continue;
    double box[4];
    ASSERT_EQ(host.Probe().box(host.Handle(), ("port:" + std::to_string(port)).c_str(), box), 1);
    EXPECT_GE(box[0], 0);
    EXPECT_GE(box[1], 0);
    EXPECT_LE(box[0] + box[2], width) << "port " << port;
    EXPECT_LE(box[1] + box[3], height) << "port " << port;
  }
}

// First the size the window asks for, then its layout at twice the scale, and last a size set by
// the host. The window at scale 1 closes before the second opens, so the same screen area is free
// for input.
TEST_F(UiWindowTest, ScaleFactorAndHostResizesLayItOut) {
  double single[4], twice[4];
  {
    UiHost host(display_);
    ASSERT_TRUE(host.Ok());
    ASSERT_EQ(host.resizeRequests.size(), 1u);
    EXPECT_EQ(host.resizeRequests[0], std::make_pair(920, 600));
    ASSERT_EQ(host.Probe().box(host.Handle(), "port:2", single), 1);
  }
  UiHost host(display_, 2.0f);
  ASSERT_TRUE(host.Ok());
  ASSERT_EQ(host.resizeRequests.size(), 1u);
  EXPECT_EQ(host.resizeRequests[0], std::make_pair(1840, 1200));
  ASSERT_EQ(host.Probe().box(host.Handle(), "port:2", twice), 1);
  // All four numbers double, position as well as size.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(twice[i], 2 * single[i], 1e-9);
  ExpectControlsInside(host, 1840, 1200);
  int x, y;
  host.Centre("port:" + std::to_string(kF1Port), x, y);
  host.Click(x, y, 4);
  EXPECT_GT(host.LastValue(kF1Port), 356.0f);  // the scaled box takes the input

  // The host resizes it through the UI's resize interface.
  const auto* resize = static_cast<const LV2UI_Resize*>(UiDescriptor()->extension_data(LV2_UI__resize));
  ASSERT_NE(resize, nullptr);
  // 1500 x 1000 has another shape than 920 x 600, so the layout must fit both directions and not
  // just scale.
  resize->ui_resize(host.Handle(), 1500, 1000);
  // The new size takes effect through the X server, so it may need several idle calls. The
  // attributes read afterwards check the real window, not just what the UI believes.
  ASSERT_TRUE(host.IdleUntil([&] {
    int width = 0, height = 0;
    host.Probe().size(host.Handle(), &width, &height);
    return width == 1500 && height == 1000;
  }));
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, host.Widget(), &attributes);
  EXPECT_EQ(attributes.width, 1500);
  EXPECT_EQ(attributes.height, 1000);
  ExpectControlsInside(host, 1500, 1000);
}

// Xlib's default error handler ends the program, so a request on the dead window would stop the
// whole test run. Each round's host is destroyed at the end of its block, where only the UI's
// cleanup is left to do.
TEST_F(UiWindowTest, AParentDestroyedBeforeTheCleanupTakesTheWindowQuietly) {
  for (const bool idleBetween : {false, true}) {
    SCOPED_TRACE(idleBetween ? "idle between" : "cleanup at once");
    UiHost host(display_);
    ASSERT_TRUE(host.Ok());
    host.DestroyParent();
    if (idleBetween) {
      // A changed value gives the idle call something to draw while the window is already gone.
      host.PortEvent(kF1Port, 500.0f);
      host.Idle();
    }
  }
  // The program is still here, and a new window works.
  UiHost host(display_);
  ASSERT_TRUE(host.Ok());
}

TEST_F(UiWindowTest, HundredWindowsComeAndGoWithoutLeavingAnything) {
  { UiHost warmUp(display_); }
  // Counted after one window has come and gone, so that what is loaded once and kept, such as the
  // UI library, is in the baseline.
  const std::size_t files = OpenFileCount();
  const std::size_t windows = RootChildren(display_);
  for (int i = 0; i < 100; ++i) {
    // Any six rounds in a row cover the four combinations of scale option and resize feature.
    UiHost host(display_, i % 2 == 0 ? 0.0f : 2.0f, i % 3 != 0);
    ASSERT_TRUE(host.Ok());
    host.PortEvent(kF1Port, static_cast<float>(100 + i));
    host.Idle();
  }
  EXPECT_EQ(OpenFileCount(), files);
  EXPECT_EQ(RootChildren(display_), windows);
}

}  // namespace
}  // namespace tobrin_test
