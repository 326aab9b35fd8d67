// The kit window's cost in its host: the share of one core its idle calls
// take at 60 calls a second while nothing changes, and the time from a
// notify event to the end of the idle call that has redrawn the window: a
// pad's light (an activity report) and a kit whose selected pad's sound
// changed (its picture rendered again). Under an Xvfb of its own.
//   tobrin_kit_ui_idle_bench [rounds] [seconds per idle round]
// The project's headers before Xlib, whose macros (None, Bool, Success)
// their names would meet.
#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"
#include "params/parameter_table.h"

#include <lv2/atom/forge.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "embedded_ui.h"

namespace {

using tobrin_bench::Figures;
using tobrin_bench::MapUri;
using tobrin_bench::Now;
using tobrin_bench::Summary;

LV2_URID Map(const char* uri) { return MapUri(nullptr, uri); }

// A kit report of 16 pads as the plugin writes it; pad 0's F1 is `f1`.
std::vector<uint8_t> KitReport(int f1) {
  std::vector<uint8_t> buffer(tobrin::lv2::kKitNotifyMinimumSize);
  LV2_URID_Map map{nullptr, MapUri};
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, &map);
  lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
  LV2_Atom_Forge_Frame object, tuple;
  lv2_atom_forge_object(&forge, &object, 0, Map(tobrin::lv2::kKitReportUri));
  lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitNameKeyUri));
  lv2_atom_forge_string(&forge, "bench", 5);
  lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitPathKeyUri));
  lv2_atom_forge_path(&forge, "/bench.kit", 10);
  lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitPadsKeyUri));
  lv2_atom_forge_tuple(&forge, &tuple);
  for (int p = 0; p < 16; ++p) {
    LV2_Atom_Forge_Frame pad;
    lv2_atom_forge_object(&forge, &pad, 0, Map(tobrin::lv2::kKitPadReportUri));
    const std::string name = "pad-" + std::to_string(p);
    lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitNameKeyUri));
    lv2_atom_forge_string(&forge, name.c_str(), static_cast<uint32_t>(name.size()));
    lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitNoteKeyUri));
    lv2_atom_forge_int(&forge, 36 + p);
    lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitLevelKeyUri));
    lv2_atom_forge_float(&forge, -1.5f);
    lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitPanKeyUri));
    lv2_atom_forge_float(&forge, 0.25f);
    lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitChokeKeyUri));
    lv2_atom_forge_string(&forge, "", 0);
    int32_t values[tobrin::kParameterCount];
    for (std::size_t i = 0; i < tobrin::kParameterCount; ++i) values[i] = tobrin::kParameters[i].defaultValue;
    values[0] = 0;
    values[1] = p == 0 ? f1 : 200 + 10 * p;
    lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitValuesKeyUri));
    lv2_atom_forge_vector(&forge, sizeof(int32_t), Map(LV2_ATOM__Int), tobrin::kParameterCount, values);
    lv2_atom_forge_pop(&forge, &pad);
  }
  lv2_atom_forge_pop(&forge, &tuple);
  lv2_atom_forge_pop(&forge, &object);
  buffer.resize(sizeof(LV2_Atom) + reinterpret_cast<const LV2_Atom*>(buffer.data())->size);
  return buffer;
}

std::vector<uint8_t> Activity(int pads) {
  std::vector<uint8_t> buffer(256);
  LV2_URID_Map map{nullptr, MapUri};
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, &map);
  lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
  LV2_Atom_Forge_Frame object;
  lv2_atom_forge_object(&forge, &object, 0, Map(tobrin::lv2::kKitActivityUri));
  lv2_atom_forge_key(&forge, Map(tobrin::lv2::kKitPadsKeyUri));
  lv2_atom_forge_int(&forge, pads);
  lv2_atom_forge_pop(&forge, &object);
  buffer.resize(sizeof(LV2_Atom) + reinterpret_cast<const LV2_Atom*>(buffer.data())->size);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 5.0;
  auto embedded = tobrin_bench::Embed("tobrin_kit_ui_idle_bench", 1, tobrin::lv2::kKitPluginUri, 1000, 800);
  if (!embedded) return 1;
  Display* display = embedded->display;
  const LV2UI_Descriptor* descriptor = embedded->descriptor;
  LV2UI_Handle ui = embedded->ui;
  const LV2UI_Idle_Interface* idle = embedded->idle;
  const tobrin::ui::UiProbe* probe = embedded->probe;
  const LV2_URID transfer = Map(LV2_ATOM__eventTransfer);
  const auto notify = [&](const std::vector<uint8_t>& atom) {
    descriptor->port_event(ui, tobrin::lv2::kKitNotifyPort, static_cast<uint32_t>(atom.size()), transfer, atom.data());
  };
  notify(KitReport(300));
  tobrin_bench::WarmUp(*embedded);
  tobrin_bench::PrintIdleShare(*embedded, "kit window ", rounds, seconds);

  struct Case {
    const char* name;
    bool sound;  // the selected pad's sound changes, or a light goes on
  };
  for (const Case c : {Case{"a pad's light", false}, Case{"the selected pad's sound", true}}) {
    std::vector<double> times;
    for (int i = 0; i < 5 * rounds; ++i) {
      // Lights go out 200 ms after a strike: wait them out first.
      usleep(250000);
      idle->idle(ui);
      const uint64_t redraws = probe->redrawCount(ui);
      const double start = Now(CLOCK_MONOTONIC);
      notify(c.sound ? KitReport(300 + 50 * (i % 2 + 1)) : Activity(1 << (i % 16)));
      idle->idle(ui);
      XSync(display, False);
      times.push_back((Now(CLOCK_MONOTONIC) - start) * 1000.0);
      if (probe->redrawCount(ui) != redraws + 1) std::fprintf(stderr, "tobrin_kit_ui_idle_bench: no redraw\n");
    }
    const Figures redraw = Summary(times);
    std::printf("kit window, change to redrawn, %s: %.2f ms best, %.2f ms median\n", c.name, redraw.best, redraw.median);
  }
  tobrin_bench::Close(*embedded);
  return 0;
}
