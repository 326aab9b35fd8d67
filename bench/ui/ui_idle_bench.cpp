// The window's cost in its host: the share of one core its idle calls take
// at 60 calls a second while nothing changes, and the time from a changed
// control (port_event) to the end of the idle call that has rendered the
// note again and redrawn the window. Under an Xvfb of its own.
//   tobrin_ui_idle_bench [rounds] [seconds per idle round]
#include <dlfcn.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lv2ui/ui_probe.h"
#include "tests/ui/xvfb_server.h"

namespace {

double Now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::map<std::string, LV2_URID> gUris;
LV2_URID Map(LV2_URID_Map_Handle, const char* uri) {
  return gUris.emplace(uri, static_cast<LV2_URID>(gUris.size() + 1)).first->second;
}
void Write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

struct Figures {
  double best, median;
};
Figures Summary(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 5.0;
  std::string why;
  if (tobrin_test::TestDisplay(why).empty()) {
    std::fprintf(stderr, "tobrin_ui_idle_bench: %s\n", why.c_str());
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  void* library = dlopen(TOBRIN_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
  if (display == nullptr || library == nullptr) {
    std::fprintf(stderr, "tobrin_ui_idle_bench: no display or no UI binary (%s)\n", dlerror());
    return 1;
  }
  const auto descriptor = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"))(0);
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 700, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  LV2_URID_Map map{nullptr, Map};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
  const LV2_Feature* features[] = {&mapFeature, &parentFeature, nullptr};
  LV2UI_Widget widget;
  LV2UI_Handle ui = descriptor->instantiate(descriptor, "urn:tobrin:lv2:tobrin", TOBRIN_UI_BUNDLE, Write, nullptr, &widget, features);
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
  const auto* probe = static_cast<const tobrin::ui::UiProbe*>(descriptor->extension_data(tobrin::ui::kUiProbeUri));
  for (int i = 0; i < 50; ++i) {
    idle->idle(ui);
    usleep(10000);
  }

  // Idle: 60 calls a second with nothing changed.
  std::vector<double> shares;
  const uint64_t redrawsBefore = probe->redrawCount(ui);
  for (int round = 0; round < rounds; ++round) {
    const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    const int calls = static_cast<int>(seconds * 60);
    for (int i = 0; i < calls; ++i) {
      idle->idle(ui);
      usleep(1000000 / 60);
    }
    shares.push_back((Now(CLOCK_PROCESS_CPUTIME_ID) - cpu) / (Now(CLOCK_MONOTONIC) - wall) * 100.0);
  }
  const Figures idleShare = Summary(shares);
  std::printf("idle at 60 calls/s: %.4f %% of a core best, %.4f %% median (%d rounds of %.1f s; redraws meanwhile: %llu)\n",
              idleShare.best, idleShare.median, rounds, seconds,
              static_cast<unsigned long long>(probe->redrawCount(ui) - redrawsBefore));

  // A change to the redrawn window: the control set through port_event,
  // then one idle call. Three notes: the default kick (0.96 s), a 10 s fade
  // and the longest picture (a 78 s fade, cut at 30 s).
  struct Case {
    const char* name;
    uint32_t port;  // the fade length of oscillator 1
    float value;
  };
  const Case cases[] = {{"default kick, 0.96 s", 8, 57.0f}, {"10 s fade", 8, 127.0f}, {"30 s (cut)", 8, 254.0f}};
  for (const Case& c : cases) {
    std::vector<double> times;
    for (int i = 0; i < 5 * rounds; ++i) {
      const float f1 = static_cast<float>(400 + (i % 2));  // a change every time
      descriptor->port_event(ui, 8, sizeof c.value, 0, &c.value);
      descriptor->port_event(ui, 2, sizeof f1, 0, &f1);
      const uint64_t redraws = probe->redrawCount(ui);
      const double start = Now(CLOCK_MONOTONIC);
      idle->idle(ui);
      XSync(display, False);
      times.push_back((Now(CLOCK_MONOTONIC) - start) * 1000.0);
      if (probe->redrawCount(ui) != redraws + 1) std::fprintf(stderr, "tobrin_ui_idle_bench: no redraw\n");
      usleep(20000);
    }
    const Figures redraw = Summary(times);
    std::size_t samples = 0;
    probe->drawnSamples(ui, &samples);
    std::printf("change to redrawn, %s (%.2f s drawn): %.2f ms best, %.2f ms median\n", c.name,
                static_cast<double>(samples) / 44100.0, redraw.best, redraw.median);
  }
  descriptor->cleanup(ui);
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
  return 0;
}
