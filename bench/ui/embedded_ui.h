// What the window benchmarks share: the built UI binary embedded in a
// parent window of a display of their own, as a host embeds it, and the
// figures they print.
#pragma once

#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lv2ui/ui_probe.h"

struct _XDisplay;

namespace tobrin_bench {

double Now(clockid_t clock);  // seconds

struct Figures {
  double best, median;
};
Figures Summary(std::vector<double> values);

// Maps URIs to URIDs from 1 on, the same for every caller.
LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri);

struct EmbeddedUi {
  _XDisplay* display = nullptr;  // the host's connection
  void* library = nullptr;
  const LV2UI_Descriptor* descriptor = nullptr;
  unsigned long parent = 0;
  LV2UI_Handle ui = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  const tobrin::ui::UiProbe* probe = nullptr;
};

// UI `index` of the binary opened for `pluginUri` in a `width` x `height`
// parent under a display of its own; nothing (the reason on stderr after
// `program`) when any of it fails.
std::optional<EmbeddedUi> Embed(const char* program, uint32_t index, const char* pluginUri, int width, int height);
// Cleans the UI up and closes the host's side.
void Close(EmbeddedUi& embedded);

// 50 idle calls 10 ms apart, for the window to settle.
void WarmUp(const EmbeddedUi& embedded);

// Prints the share of one core idle calls take at 60 a second while
// nothing changes (`rounds` rounds of `seconds` each) and the redraws
// meanwhile, after `what` ("kit window ").
void PrintIdleShare(const EmbeddedUi& embedded, const char* what, int rounds, double seconds);

}  // namespace tobrin_bench
