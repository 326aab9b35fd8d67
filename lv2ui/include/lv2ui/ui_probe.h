// A test-only view into a running window, offered as the UI's extension
// data under kUiProbeUri so that a test host that loads the binary as any
// host does can see what the window shows and where its parts lie. Hosts
// never ask for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrin::ui {

inline constexpr const char* kUiProbeUri = "urn:tobrin:lv2:tobrin#ui-probe";

extern "C" {
struct UiProbe {
  // The samples of the waveform drawn last (16-bit scale) and their count.
  const float* (*drawnSamples)(void* ui, std::size_t* count);
  // How many times the window has been drawn.
  uint64_t (*redrawCount)(void* ui);
  // The value the window shows for control port `port` (NaN for none).
  double (*shownValue)(void* ui, uint32_t port);
  // The box of a part of the window, in window pixels: "port:N" (a control),
  // "presets", "save", "audition", "picture", "status", "preset:NAME" (an
  // entry of the open preset menu); the kit window also "pad:N" (0-based),
  // "field:note", "field:level", "field:pan", "field:choke", "kits",
  // "save-kit", "kit:NAME" (an entry of the open kit menu). 1 when found.
  int (*box)(void* ui, const char* part, double box[4]);
  // The window's size in pixels.
  void (*size)(void* ui, int* width, int* height);
  // The status line's text.
  const char* (*status)(void* ui);
  // What a part shows, as text (the kit window: "pad:N" its lines joined by
  // newlines, "light:N" "on" or "off", "failure" the load error, "selected"
  // the selected pad's index, "sound-status" the sound area's status); ""
  // for a part the window does not have.
  const char* (*text)(void* ui, const char* part);
};
}

}  // namespace tobrin::ui
