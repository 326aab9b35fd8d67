// GoogleTest before Xlib, whose macros (None, Bool) its names would meet.
#include <gtest/gtest.h>

#include "tests/ui/ui_host.h"

#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tobrin_test {

// NaN stands for "not a control write": another format, or a size other than four bytes. As NaN
// equals nothing, a test that compares it with EXPECT_EQ fails. The bytes are copied out because a
// byte vector's data is not typed as a float.
float UiWrite::Value() const {
  float value = std::numeric_limits<float>::quiet_NaN();
  if (format == 0 && data.size() == sizeof value) std::memcpy(&value, data.data(), sizeof value);
  return value;
}

namespace {

// cairo's and fontconfig's caches live as long as the program; emptied at
// its end so that the leak checker sees only what the windows left.
class LibraryCaches : public ::testing::Environment {
 public:
  // GoogleTest runs this after the last test, when the tests' windows are gone; cairo's reset
  // requires that no cairo object is still in use. cairo goes first because its font caches hold
  // fontconfig objects.
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const gCaches = ::testing::AddGlobalTestEnvironment(new LibraryCaches);

}  // namespace

// The static is initialised on the first call and keeps its result, a failed load included: later
// calls then return null without trying again. The library is not closed, so descriptors stay
// valid until the program ends.
const LV2UI_Descriptor* UiDescriptorAt(uint32_t index) {
  static const LV2UI_DescriptorFunction entry = [] {
    void* library = dlopen(TOBRIN_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return static_cast<LV2UI_DescriptorFunction>(nullptr);
    return reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
  }();
  return entry != nullptr ? entry(index) : nullptr;
}

const LV2UI_Descriptor* UiDescriptor() { return UiDescriptorAt(0); }

// Failures are reported with ADD_FAILURE and a return, since the ASSERT macros cannot be used in a
// constructor. When loading or instantiating fails, handle_ stays null, which is what Ok() tells
// the test.
UiHost::UiHost(Display* display, float scale, bool offerResize, const char* plugin) : display_(display), scale_(scale) {
  const LV2UI_Descriptor* descriptor = UiDescriptor();
  if (descriptor == nullptr) {
    ADD_FAILURE() << "cannot load " << TOBRIN_UI_BINARY << ": " << dlerror();
    return;
  }
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
  // At the root's origin, without a border, so that positions in the parent are root positions
  // too. It is larger than the 1840 x 1200 window that scale 2 asks for.
  parent_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 2400, 1500, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixel, &attributes);
  XMapRaised(display_, parent_);
  // The UI is given only the window's number, not this connection, so the server must have created
  // the parent before the UI refers to it.
  XSync(display_, False);

  LV2_URID_Map map{this, MapUri};
  LV2UI_Resize resize{this, RequestResize};
  const LV2_URID scaleKey = Map(LV2_UI__scaleFactor);
  const LV2_URID floatType = Map(LV2_ATOM__Float);
  // The entry with key 0 and a null value ends the array.
  const LV2_Options_Option options[] = {
      {LV2_OPTIONS_INSTANCE, 0, scaleKey, sizeof(float), floatType, &scale_},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
  };
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent_)};
  const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
  const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
  std::vector<const LV2_Feature*> features{&mapFeature, &parentFeature};
  if (offerResize) features.push_back(&resizeFeature);
  // Without a scale the whole options feature is left out, so the UI sees no options at all, not a
  // scale of 0.
  if (scale_ > 0.0f) features.push_back(&optionsFeature);
  // LV2 feature arrays end with a null pointer.
  features.push_back(nullptr);

  LV2UI_Widget widget = nullptr;
  // Any URI other than the single sound's selects the kit window, descriptor 1.
  const bool kit = std::strcmp(plugin, "urn:tobrin:lv2:tobrin") != 0;
  if (kit) descriptor = UiDescriptorAt(1);
  descriptor_ = descriptor;
  // `this` goes in as the controller and comes back in Write. The UI may already write or ask for
  // a size during this call; both just append to vectors that exist by then.
  handle_ = descriptor->instantiate(descriptor, plugin, TOBRIN_UI_BUNDLE, Write, this, &widget, features.data());
  if (handle_ == nullptr) {
    ADD_FAILURE() << "the UI did not instantiate";
    return;
  }
  widget_ = reinterpret_cast<Window>(widget);
  idle_ = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
  probe_ = static_cast<const tobrin::ui::UiProbe*>(descriptor->extension_data(tobrin::ui::kUiProbeUri));
  resize_ = static_cast<const LV2UI_Resize*>(descriptor->extension_data(LV2_UI__resize));
  if (idle_ == nullptr || probe_ == nullptr) {
    ADD_FAILURE() << "the UI offers no idle interface or probe";
    return;
  }
  // Shown once it has been drawn.
  if (!IdleUntil([&] { return probe_->redrawCount(handle_) > 0; })) ADD_FAILURE() << "the window was never drawn";
}

// The UI is cleaned up first, while its parent normally still exists. parent_ is 0 after
// DestroyParent, and the window is then not destroyed a second time. The final XSync makes the
// server finish, so that a following RootChildren does not count this window.
UiHost::~UiHost() {
  if (handle_ != nullptr) descriptor_->cleanup(handle_);
  if (parent_ != 0) XDestroyWindow(display_, parent_);
  XSync(display_, False);
}

int UiHost::Idle() { return idle_->idle(handle_); }

// XSync covers only this connection: the server has the input, but its events still have to reach
// the UI's own connection. Five rounds of 2 ms and one idle give them at least 10 ms.
void UiHost::Settle() {
  XSync(display_, False);
  for (int i = 0; i < 5; ++i) {
    usleep(2000);
    Idle();
  }
}

// X destroys the child windows along with the parent, so the UI loses its window while handle_ is
// still live.
void UiHost::DestroyParent() {
  XDestroyWindow(display_, parent_);
  XSync(display_, False);
  parent_ = 0;
}

void UiHost::PortEvent(uint32_t port, float value) {
  descriptor_->port_event(handle_, port, sizeof value, 0, &value);
}

// The size passed on is the whole atom's, header included, unlike the size field inside the atom.
void UiHost::AtomEvent(uint32_t port, const std::vector<uint8_t>& atom) {
  descriptor_->port_event(handle_, port, static_cast<uint32_t>(atom.size()), Map(LV2_ATOM__eventTransfer), atom.data());
}

// The box is x, y, width, height. A box of 10, 20, 31, 40 gives (25, 40), as 25.5 is cut to a
// whole pixel.
void UiHost::Centre(const std::string& part, int& x, int& y) const {
  double box[4] = {};
  if (probe_->box(handle_, part.c_str(), box) == 0) ADD_FAILURE() << "the window has no part " << part;
  x = static_cast<int>(box[0] + box[2] / 2);
  y = static_cast<int>(box[1] + box[3] / 2);
}

// Screen -1 means the screen the pointer is on. Buttons 4 and 5 are the wheel, up and down. Shift
// goes down after the motion and comes up after the button, so it covers both button events.
void UiHost::Click(int x, int y, unsigned button, bool shift) {
  const KeyCode shiftKey = XKeysymToKeycode(display_, XK_Shift_L);
  XTestFakeMotionEvent(display_, -1, x, y, 0);
  if (shift) XTestFakeKeyEvent(display_, shiftKey, True, 0);
  XTestFakeButtonEvent(display_, button, True, 0);
  XTestFakeButtonEvent(display_, button, False, 0);
  if (shift) XTestFakeKeyEvent(display_, shiftKey, False, 0);
  Settle();
}

// Leaves button 1 down in the X server until Release is called.
void UiHost::Press(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, 0);
  XTestFakeButtonEvent(display_, 1, True, 0);
  Settle();
}

void UiHost::Release() {
  XTestFakeButtonEvent(display_, 1, False, 0);
  Settle();
}

// Settles before Shift comes up, so that the UI handles the motion while the key is still held.
void UiHost::DragTo(int x, int y, bool shift) {
  const KeyCode shiftKey = XKeysymToKeycode(display_, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(display_, shiftKey, True, 0);
  XTestFakeMotionEvent(display_, -1, x, y, 0);
  Settle();
  if (shift) XTestFakeKeyEvent(display_, shiftKey, False, 0);
}

void UiHost::Key(unsigned long keysym, bool shift) {
  const KeyCode shiftKey = XKeysymToKeycode(display_, XK_Shift_L);
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (shift) XTestFakeKeyEvent(display_, shiftKey, True, 0);
  XTestFakeKeyEvent(display_, code, True, 0);
  XTestFakeKeyEvent(display_, code, False, 0);
  if (shift) XTestFakeKeyEvent(display_, shiftKey, False, 0);
  Settle();
}

// The key state belongs to the X server, not to this host: it holds for all later input until a
// call with false.
void UiHost::HoldShift(bool down) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), down ? True : False, 0);
  Settle();
}

void UiHost::Type(const std::string& text) {
  for (const char c : text) {
    const char name[2] = {c, 0};
    // XStringToKeysym takes key names, not characters: letters and digits are their own names,
    // while punctuation needs its symbol given here.
    KeySym keysym = c == ' ' ? XK_space : c == '-' ? XK_minus : c == '.' ? XK_period : c == '_' ? XK_underscore : XStringToKeysym(name);
    const bool shift = (c >= 'A' && c <= 'Z') || c == '_';
    // Key presses a physical key, so a capital is its small letter with Shift: 'A' becomes the key
    // "a". Likewise '_' is the minus key with Shift.
    if (c >= 'A' && c <= 'Z') keysym = XStringToKeysym(std::string(1, static_cast<char>(c - 'A' + 'a')).c_str());
    if (c == '_') keysym = XK_minus;
    Key(keysym, shift);
  }
}

// Searches from the newest write back and passes over atoms sent to the same port number.
float UiHost::LastValue(uint32_t port) const {
  for (auto it = writes.rbegin(); it != writes.rend(); ++it)
    if (it->port == port && it->format == 0) return it->Value();
  return std::numeric_limits<float>::quiet_NaN();
}

namespace {
// Shared by all hosts of the program. Changing it while a window lives would mix IDs of two maps,
// so it is set before the window is made.
LV2_URID (*gSharedMap)(const char* uri) = nullptr;
}  // namespace

void UseUridMap(LV2_URID (*map)(const char* uri)) { gSharedMap = map; }

// IDs start at 1, since 0 is no valid URID. The first URI gets 1 and the second 2; for a URI
// already known, emplace adds nothing and the old ID is returned.
LV2_URID UiHost::Map(const char* uri) {
  if (gSharedMap != nullptr) return gSharedMap(uri);
  auto [it, added] = uris_.emplace(uri, static_cast<LV2_URID>(uris_.size() + 1));
  return it->second;
}

// The bytes are copied because the buffer is the UI's and need not outlive the call.
void UiHost::Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  auto* host = static_cast<UiHost*>(controller);
  UiWrite write;
  write.port = port;
  write.format = format;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  write.data.assign(bytes, bytes + size);
  host->writes.push_back(std::move(write));
}

LV2_URID UiHost::MapUri(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UiHost*>(handle)->Map(uri); }

// Records the wish and reports success, but leaves the parent as it is.
int UiHost::RequestResize(LV2UI_Feature_Handle handle, int width, int height) {
  static_cast<UiHost*>(handle)->resizeRequests.emplace_back(width, height);
  return 0;
}

// The count includes "." and ".." and the descriptor that opendir itself holds, so only the
// difference between two calls means anything.
std::size_t OpenFileCount() {
  std::size_t count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
  }
  return count;
}

// Counts direct children only, which include each host's parent window but not the UI's window
// inside it. The list is the caller's to free.
std::size_t RootChildren(Display* display) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  if (children != nullptr) XFree(children);
  return count;
}

// The lower bound on the count keeps an empty or tiny picture from passing. With 5000 samples
// drawn, blocks of 256 give 20 * 256 = 5120 expected ones; the 120 beyond the end must be exactly
// 0. Differences are counted so that a mismatch gives one message, not thousands. A failed ASSERT
// leaves this helper, not the calling test.
void ExpectDrawnIsRender(const UiHost& host, const std::vector<float>& expected) {
  std::size_t count = 0;
  const float* drawn = host.Probe().drawnSamples(host.Handle(), &count);
  ASSERT_GT(count, 1000u);
  ASSERT_GE(expected.size(), count);
  ASSERT_LT(expected.size(), count + 256);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < count; ++i) differing += drawn[i] != expected[i];
  EXPECT_EQ(differing, 0u);
  for (std::size_t i = count; i < expected.size(); ++i) ASSERT_EQ(expected[i], 0.0f) << i;
}

}  // namespace tobrin_test
