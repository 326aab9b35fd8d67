// The kit window as an X11 UI of the kit instrument: driven by the host's
// idle calls, it takes the notify output's events and writes audition
// notes and patch:Set messages to the control input as atom:eventTransfer.
// The ports it speaks to come from the plugin it is opened for.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_variant.h"
#include "lv2ui/kit_ui_ports.h"
#include "lv2ui/kit_window.h"
#include "lv2ui/ui_probe.h"
#include "ui_features.h"

namespace tobrin::ui {
namespace {

// What the host holds as its UI handle. The window's send callback points back into it, so it must
// stay at one heap address for as long as the window lives.
struct KitUiInstance {
  LV2UI_Write_Function write = nullptr;
  LV2UI_Controller controller = nullptr;
  LV2_URID eventTransfer = 0;
  KitUiPorts ports;
  std::unique_ptr<KitWindow> window;
  std::string text;  // kept for the probe
};

using Interfaces = UiInterfaces<KitUiInstance>;

// Everything that can refuse the host (plugin URI, write function, features) is checked before the
// instance is made. Null means no UI, and the unique_ptr frees a half-built instance on the later
// failure path.
LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
  if (pluginUri == nullptr || write == nullptr) return nullptr;
  // The same window code serves each kit variant; the port numbers are looked up by plugin URI,
  // and an unknown URI is refused.
  const std::optional<KitUiPorts> ports = KitUiPortsFor(pluginUri);
  if (!ports) return nullptr;
  const std::optional<HostFeatures> hostFeatures = ReadHostFeatures(features, bundlePath);
  if (!hostFeatures) return nullptr;
  const LV2_URID_Map* map = hostFeatures->map;

  auto ui = std::make_unique<KitUiInstance>();
  ui->write = write;
  ui->controller = controller;
  // Mapped once here, since both the writes and the check in PortEvent compare against this
  // number.
  ui->eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
  ui->ports = *ports;

  KitWindowOptions windowOptions;
  windowOptions.parent = hostFeatures->parent;
  windowOptions.scale = hostFeatures->scale;
  windowOptions.shippedPresets = hostFeatures->BundleFolder(lv2::kBundlePresetFolder);
  windowOptions.userPresets = UserPresetFolder();
  windowOptions.shippedKits = hostFeatures->BundleFolder(lv2::kBundleKitFolder);
  windowOptions.userKits = UserKitFolder();

  // The callback captures the plain pointer, which stays good after release() below because the
  // instance itself does not move.
  KitUiInstance* raw = ui.get();
  KitWindowHost host;
  host.send = [raw](const std::vector<uint8_t>& atom) {
    raw->write(raw->controller, raw->ports.control, static_cast<uint32_t>(atom.size()), raw->eventTransfer, atom.data());
  };
  host.requestSize = hostFeatures->requestSize;
  std::string error;
  ui->window = KitWindow::Open(windowOptions, *map, std::move(host), error);
  if (!ui->window) return nullptr;
  // The plugin reported its kit before this window opened: ask again.
  {
    // The header's size counts the body alone: 8 bytes for id and type, while the write below
    // sends all 16 bytes, header included. The id is 0 because the request names no object.
    const LV2_Atom_Object get{{sizeof(LV2_Atom_Object_Body), map->map(map->handle, LV2_ATOM__Object)},
                              {0, map->map(map->handle, LV2_PATCH__Get)}};
    // Sent after the window is open, so that the reply finds a window to notify.
    write(controller, ports->control, sizeof get, ui->eventTransfer, &get);
  }
  *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->window->Handle()));
  // Ownership passes to the host here, which gives the handle back through the descriptor's
  // cleanup function.
  return ui.release();
}

// Takes just atom events from the notify port. The size test makes sure a whole atom header is
// there to read; the full size goes along to Notify for the body.
void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  auto& ui = *static_cast<KitUiInstance*>(handle);
  if (port != ui.ports.notify || format != ui.eventTransfer || buffer == nullptr || size < sizeof(LV2_Atom)) return;
  ui.window->Notify(static_cast<const LV2_Atom*>(buffer), size);
}

// The test probe.
KitWindow& WindowOf(void* handle) { return *Interfaces::Of(handle).window; }

// A port without a control gives NaN, so it can't be mistaken for a control whose value is 0.
double ProbeValue(void* handle, uint32_t port) {
  const ControlSpec* control = ControlForPort(port);
  return control != nullptr ? WindowOf(handle).Sound().Value(*control) : std::numeric_limits<double>::quiet_NaN();
}
// Finds a part of the window by name, such as "pad:3", "field:note" or "port:12", and writes its
// x, y, width and height in window coordinates. Returns 1 when found; otherwise 0, with `out` left
// untouched.
int ProbeBox(void* handle, const char* part, double out[4]) {
  const KitWindow& window = WindowOf(handle);
  const KitLayout& layout = window.State().layout;
  const SoundLayout& sound = layout.sound;
  const std::string name = part;
  Box box;
  bool found = true;
  bool inSound = false;
  // Reads the number after a prefix: "pad:3" with prefix 4 gives 3. Text that is no number gives
  // 0, and a negative number turns into a huge index that fails the bounds check.
  const auto number = [&](std::size_t prefix) { return static_cast<std::size_t>(std::atoi(name.c_str() + prefix)); };
  if (name.rfind("pad:", 0) == 0) {
    found = number(4) < layout.pads.size();
    if (found) box = layout.pads[number(4)];
  } else if (name.rfind("field:", 0) == 0) {
    const std::string field = name.substr(6);
    const int index = field == "note" ? kNoteField : field == "level" ? kLevelField : field == "pan" ? kPanField
                    : field == "choke" ? kChokeField : -1;
    found = index >= 0;
    if (found) box = layout.fields[static_cast<std::size_t>(index)];
  } else if (name == "kits") {
    box = layout.kitButton;
  } else if (name == "save-kit") {
    box = layout.saveButton;
  } else if (name == "status") {
    box = layout.status;
  } else if (name == "failure") {
    box = layout.failure;
  } else if (name.rfind("kit:", 0) == 0) {
    found = false;
    const auto& entries = window.Kits().Entries();
    // Menu rows have a place on screen just while the menu is open, so a closed menu finds
    // nothing. The first entry with the name wins.
    for (std::size_t i = 0; i < entries.size() && window.State().menuOpen; ++i) {
      if (entries[i].name == name.substr(4)) {
        box = KitMenuItem(layout, i, entries.size());
        found = true;
        break;
      }
    }
  } else if (name.rfind("port:", 0) == 0) {
    const ControlSpec* control = ControlForPort(static_cast<uint32_t>(number(5)));
    found = control != nullptr;
    // The control's position in Controls() is also its index into the layout's boxes, so the two
    // must keep the same order.
    if (found) box = sound.controls[static_cast<std::size_t>(control - Controls().data())];
    // A control whose box has no width has no place in the layout and counts as not found.
    found = found && box.w > 0;
    inSound = true;
  } else if (name.rfind("preset:", 0) == 0) {
    found = false;
    inSound = true;
    const auto& entries = window.Presets().Entries();
    for (std::size_t i = 0; i < entries.size() && window.State().sound.menuOpen; ++i) {
      if (entries[i].name == name.substr(7)) {
        box = MenuItem(sound, i, entries.size());
        found = true;
        break;
      }
    }
  } else if (name == "presets" || name == "save" || name == "audition" || name == "picture") {
    box = name == "presets" ? sound.presetButton : name == "save" ? sound.saveButton
        : name == "audition" ? sound.audition : sound.picture;
    inSound = true;
  } else {
    found = false;
  }
  if (!found) return 0;
  out[0] = box.x;
  // Sound boxes are measured from the top of the sound area, the others from the top of the
  // window. With soundTop at 300, a sound box at y 40 is reported at 340.
  out[1] = box.y + (inSound ? layout.soundTop : 0.0);
  out[2] = box.w;
  out[3] = box.h;
  return 1;
}
void ProbeSize(void* handle, int* width, int* height) {
  *width = static_cast<int>(WindowOf(handle).State().layout.width);
  *height = static_cast<int>(WindowOf(handle).State().layout.height);
}
// The text is copied into the instance so that the returned pointer outlives this call. It holds
// until the next ProbeStatus or ProbeText call on the same handle.
const char* ProbeStatus(void* handle) {
  auto* ui = static_cast<KitUiInstance*>(handle);
  ui->text = ui->window->State().status;
  return ui->text.c_str();
}
// An unknown part, or a pad the kit does not have, gives an empty string rather than null.
const char* ProbeText(void* handle, const char* part) {
  auto* ui = static_cast<KitUiInstance*>(handle);
  const KitWindow& window = *ui->window;
  const std::string name = part;
  ui->text.clear();
  const auto& pads = window.Kit().Pads();
  if (name.rfind("pad:", 0) == 0) {
    const auto pad = static_cast<std::size_t>(std::atoi(name.c_str() + 4));
    if (pad < pads.size()) {
      for (const std::string& line : PadLines(pads[pad])) ui->text += (ui->text.empty() ? "" : "\n") + line;
    }
  } else if (name.rfind("light:", 0) == 0) {
    // Each pad has one bit, pad 0 the lowest: with lit at 5, "light:2" is on and "light:1" is off.
    ui->text = (window.State().lit >> std::atoi(name.c_str() + 6)) & 1u ? "on" : "off";
  } else if (name == "failure") {
    ui->text = window.Kit().Failure();
  } else if (name == "selected") {
    ui->text = std::to_string(window.State().selected);
  } else if (name == "sound-status") {
    ui->text = window.State().sound.status;
  }
  return ui->text.c_str();
}

// The table is static, so a pointer to it stays good after the call returns.
const void* ExtensionData(const char* uri) {
  static const UiProbe probe{Interfaces::DrawnSamples, Interfaces::RedrawCount, ProbeValue, ProbeBox,
      ProbeSize, ProbeStatus, ProbeText};
  return Interfaces::ExtensionData(uri, probe);
}

// One descriptor per kit plugin, in the order of lv2::kKitVariants.
const LV2UI_Descriptor kKitDescriptors[] = {
    {lv2::kKitVariants[0]->uiUri, Instantiate, Interfaces::Cleanup, PortEvent, ExtensionData},
    {lv2::kKitVariants[1]->uiUri, Instantiate, Interfaces::Cleanup, PortEvent, ExtensionData},
};
// The entries above are written out by hand; a variant added without its descriptor stops the
// build here.
static_assert(std::size(kKitDescriptors) == lv2::kKitVariants.size());

}  // namespace

// Null past the last variant lets a caller count up until the list ends, as LV2 hosts do with UI
// descriptors.
const LV2UI_Descriptor* KitUiDescriptor(std::size_t variant) {
  return variant < std::size(kKitDescriptors) ? &kKitDescriptors[variant] : nullptr;
}

}  // namespace tobrin::ui
