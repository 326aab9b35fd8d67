// The window's cost in its host: the share of one core its idle calls take
// at 60 calls a second while nothing changes, and the time from a changed
// control (port_event) to the end of the idle call that has rendered the
// note again and redrawn the window. Under an Xvfb of its own.
//   tobrin_ui_idle_bench [rounds] [seconds per idle round]
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "embedded_ui.h"

using tobrin_bench::Figures;
using tobrin_bench::Now;
using tobrin_bench::Summary;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 5.0;
  auto embedded = tobrin_bench::Embed("tobrin_ui_idle_bench", 0, "urn:tobrin:lv2:tobrin", 1000, 700);
  if (!embedded) return 1;
  Display* display = embedded->display;
  const LV2UI_Descriptor* descriptor = embedded->descriptor;
  LV2UI_Handle ui = embedded->ui;
  const LV2UI_Idle_Interface* idle = embedded->idle;
  const tobrin::ui::UiProbe* probe = embedded->probe;
  tobrin_bench::WarmUp(*embedded);
  // Idle: 60 calls a second with nothing changed.
  tobrin_bench::PrintIdleShare(*embedded, "", rounds, seconds);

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
  tobrin_bench::Close(*embedded);
  return 0;
}
