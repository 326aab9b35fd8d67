// A host for the instrument's window as LV2 hosts load it: the UI binary
// opened with dlopen, its descriptor instantiated into a real parent window
// with the urid:map, ui:parent, ui:resize and options features, driven by
// idle calls and by real X input through XTest. Every write the UI makes is
// recorded.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "lv2ui/ui_probe.h"

namespace tobrin_test {

struct UiWrite {
  uint32_t port = 0;
  uint32_t format = 0;  // 0 for a float, else the mapped protocol
  std::vector<uint8_t> data;
  float Value() const;  // the float of a control write
};

// The UI binary, loaded once per program: its descriptor at `index`
// (0 the single-sound window, 1 the kit window), or null.
const LV2UI_Descriptor* UiDescriptorAt(uint32_t index);
const LV2UI_Descriptor* UiDescriptor();

// Makes every UiHost map URIs through `map` (a plugin host's own map, so
// that the window and a plugin speak one set of URIDs); null: each UiHost
// numbers its own.
void UseUridMap(LV2_URID (*map)(const char* uri));

class UiHost {
 public:
  // Instantiates the window at `scale` (0: no scale factor option) in a new
  // parent window at (0, 0) of `display`; fails the test when it cannot.
  // `plugin` picks the UI: the single-sound window, or the kit window for
  // the kit instrument.
  UiHost(Display* display, float scale = 0.0f, bool offerResize = true, const char* plugin = "urn:tobrin:lv2:tobrin");
  ~UiHost();
  UiHost(const UiHost&) = delete;
  UiHost& operator=(const UiHost&) = delete;

  bool Ok() const { return handle_ != nullptr; }
  LV2UI_Handle Handle() const { return handle_; }
  Window Parent() const { return parent_; }
  Window Widget() const { return widget_; }
  const tobrin::ui::UiProbe& Probe() const { return *probe_; }
  const LV2UI_Resize* ResizeInterface() const { return resize_; }

  // Calls the UI's idle once; returns its result.
  int Idle();
  // Calls idle until `done()` holds (or two seconds have passed, which fails).
  template <class Done>
  bool IdleUntil(Done done);
  // Idles until the input sent so far has been handled: the X server has
  // taken it (XSync) and the UI's idle has run a few times.
  void Settle();

  void PortEvent(uint32_t port, float value);
  // An atom (header and body) of an output port, as atom:eventTransfer.
  void AtomEvent(uint32_t port, const std::vector<uint8_t>& atom);
  // What a part shows, through the probe.
  std::string Text(const std::string& part) const { return probe_->text(handle_, part.c_str()); }
  // Destroys the parent window now, as hosts may before they clean up.
  void DestroyParent();
  // Centre of a part named as the probe names it, in root coordinates.
  void Centre(const std::string& part, int& x, int& y) const;

  // Real input through XTest, at root coordinates.
  void Click(int x, int y, unsigned button = 1, bool shift = false);
  void Press(int x, int y);
  void Release();
  void DragTo(int x, int y, bool shift = false);
  void Type(const std::string& text);  // printable ASCII
  void Key(unsigned long keysym, bool shift = false);
  void HoldShift(bool down);

  std::vector<UiWrite> writes;
  std::vector<std::pair<int, int>> resizeRequests;
  LV2_URID Map(const char* uri);

  // The last control write to `port`, or NaN.
  float LastValue(uint32_t port) const;

 private:
  static void Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer);
  static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);
  static int RequestResize(LV2UI_Feature_Handle handle, int width, int height);

  Display* display_;
  Window parent_ = 0;
  Window widget_ = 0;
  LV2UI_Handle handle_ = nullptr;
  const LV2UI_Idle_Interface* idle_ = nullptr;
  const tobrin::ui::UiProbe* probe_ = nullptr;
  const LV2UI_Descriptor* descriptor_ = nullptr;
  const LV2UI_Resize* resize_ = nullptr;
  std::map<std::string, LV2_URID> uris_;
  float scale_;
};

// What windows may leave behind: the files this process has open, and the
// root window's children on `display`.
std::size_t OpenFileCount();
std::size_t RootChildren(Display* display);

// Checks that the samples the window drew last are `expected` (the tool's
// render, at 16-bit scale), sample for sample. The tool renders in blocks
// of 256 and the window in finer ones, so the tool's last block may run on
// past the note's end, in silence only.
void ExpectDrawnIsRender(const UiHost& host, const std::vector<float>& expected);

template <class Done>
bool UiHost::IdleUntil(Done done) {
  for (int round = 0; round < 2000; ++round) {
    Idle();
    if (done()) return true;
    XSync(display_, False);
    usleep(1000);
  }
  return false;
}

}  // namespace tobrin_test
