/*
 * Plays the LV2 host for a UI binary, so that benchmarks can time it without a plugin. Embed opens
 * the display and the library, creates the parent window and instantiates the UI in it; the
 * EmbeddedUi it returns carries the handles that WarmUp, PrintIdleShare and Close work on. Close
 * comes last, as it ends the UI and the connection.
 */
#include "embedded_ui.h"

#include <dlfcn.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "tests/ui/xvfb_server.h"

namespace tobrin_bench {

namespace {

// Port writes from the UI end here, since no plugin runs behind the window.
void Write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// The UI keeps the map for its whole life.
LV2_URID_Map gMap{nullptr, MapUri};

}  // namespace

double Now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Needs at least one value. Sorts its own copy, so the caller's order stays; with an even count
// the median is the upper middle value, the third of four.
Figures Summary(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2]};
}

LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri) {
  static std::map<std::string, LV2_URID> uris;
  // emplace leaves an existing entry alone, so a repeated URI gets its first number back: A, B, A
  // give 1, 2, 1. Zero is never given out, as LV2 reserves it for a failed mapping.
  return uris.emplace(uri, static_cast<LV2_URID>(uris.size() + 1)).first->second;
}

std::optional<EmbeddedUi> Embed(const char* program, uint32_t index, const char* pluginUri, int width, int height) {
  std::string why;
  if (tobrin_test::TestDisplay(why).empty()) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return std::nullopt;
  }
  EmbeddedUi embedded;
  embedded.display = XOpenDisplay(nullptr);
  embedded.library = dlopen(TOBRIN_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
  if (embedded.display == nullptr || embedded.library == nullptr) {
    std::fprintf(stderr, "%s: no display or no UI binary (%s)\n", program, dlerror());
    return std::nullopt;
  }
  embedded.descriptor = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(embedded.library, "lv2ui_descriptor"))(index);
  Display* display = embedded.display;
  embedded.parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(display, embedded.parent);
  // Waits until the server has created the window, so that its id is already valid when the UI
  // uses it over another connection.
  XSync(display, False);
  const LV2_Feature mapFeature{LV2_URID__map, &gMap};
  // The feature's data is the window id itself cast to a pointer, not the address of a variable
  // holding it.
  const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(embedded.parent)};
  const LV2_Feature* features[] = {&mapFeature, &parentFeature, nullptr};
  LV2UI_Widget widget;
  embedded.ui = embedded.descriptor->instantiate(embedded.descriptor, pluginUri, TOBRIN_UI_BUNDLE, Write, nullptr, &widget,
                                                 features);
  if (embedded.ui == nullptr) {
    std::fprintf(stderr, "%s: the window did not open\n", program);
    return std::nullopt;
  }
  embedded.idle = static_cast<const LV2UI_Idle_Interface*>(embedded.descriptor->extension_data(LV2_UI__idleInterface));
  embedded.probe = static_cast<const tobrin::ui::UiProbe*>(embedded.descriptor->extension_data(tobrin::ui::kUiProbeUri));
  return embedded;
}

void Close(EmbeddedUi& embedded) {
  // The UI goes before its parent, because destroying an X window destroys its children too.
  embedded.descriptor->cleanup(embedded.ui);
  XDestroyWindow(embedded.display, embedded.parent);
  XCloseDisplay(embedded.display);
}

void WarmUp(const EmbeddedUi& embedded) {
  for (int i = 0; i < 50; ++i) {
    embedded.idle->idle(embedded.ui);
    usleep(10000);
  }
}

void PrintIdleShare(const EmbeddedUi& embedded, const char* what, int rounds, double seconds) {
  const uint64_t redrawsBefore = embedded.probe->redrawCount(embedded.ui);
  std::vector<double> shares;
  for (int round = 0; round < rounds; ++round) {
    // The process clock counts the CPU time of all threads in this process, but not the X server's
    // work, which is done in another process.
    const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    const int calls = static_cast<int>(seconds * 60);
    for (int i = 0; i < calls; ++i) {
      embedded.idle->idle(embedded.ui);
      // The sleep comes on top of the idle call's own time, so the real rate is slightly under 60
      // a second.
      usleep(1000000 / 60);
    }
    // Divides by the wall time that really passed, not by `seconds`: 3 ms of CPU in 5 s give 0.06
    // %.
    shares.push_back((Now(CLOCK_PROCESS_CPUTIME_ID) - cpu) / (Now(CLOCK_MONOTONIC) - wall) * 100.0);
  }
  const Figures share = Summary(shares);
  std::printf("%sidle at 60 calls/s: %.4f %% of a core best, %.4f %% median (%d rounds of %.1f s; redraws meanwhile: %llu)\n",
              what, share.best, share.median, rounds, seconds,
              static_cast<unsigned long long>(embedded.probe->redrawCount(embedded.ui) - redrawsBefore));
}

}  // namespace tobrin_bench
