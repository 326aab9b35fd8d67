// The LV2 UI entry point: the single-sound window as an X11 UI, driven by
// the host's idle calls, writing control ports and sending audition notes
// to the plugin's atom input; the kit window is the binary's second UI.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "lv2/plugin_uris.h"
#include "lv2/port_layout.h"
#include "lv2ui/sound_window.h"
#include "lv2ui/ui_probe.h"
#include "ui_features.h"

namespace {

using tobrin::ui::SoundWindow;

// Note-on and note-off both carry this number, so the off ends the note that the on began.
constexpr uint8_t kAuditionNote = 60;
constexpr uint8_t kAuditionVelocity = 64;  // the machine's nominal volume, as the picture plays

// The state behind one LV2UI_Handle. Instantiate hands it to the host and Cleanup deletes it; the
// window's callbacks hold its plain address, so it must not move in between.
struct UiInstance {
  LV2UI_Write_Function write = nullptr;
  LV2UI_Controller controller = nullptr;
  LV2_URID eventTransfer = 0;
  LV2_URID midiEvent = 0;
  // Declared after write and controller, so destroyed before them: events read while the window
  // closes can still send through both.
  std::unique_ptr<SoundWindow> window;
  std::string status;  // kept for the probe
};

using Interfaces = tobrin::ui::UiInterfaces<UiInstance>;

// Sends one MIDI message as an atom: a header, then three bytes, in a single write to the plugin's
// MIDI input port.
void SendNote(UiInstance& ui, bool on) {
  struct {
    LV2_Atom atom;
    uint8_t message[3];
  } event{};
  // An atom's size counts its body without the header, here 3.
  event.atom.size = sizeof event.message;
  event.atom.type = ui.midiEvent;
  event.message[0] = on ? LV2_MIDI_MSG_NOTE_ON : LV2_MIDI_MSG_NOTE_OFF;
  event.message[1] = kAuditionNote;
  event.message[2] = on ? kAuditionVelocity : 0;
  // The size is summed, 8 + 3 = 11, because sizeof event would add the struct's padding and give
  // 12.
  ui.write(ui.controller, tobrin::lv2::kMidiInputPort, sizeof(LV2_Atom) + sizeof event.message, ui.eventTransfer, &event);
}

// Builds the instance, then opens the window with callbacks into it. Each early return gives the
// host null, and the unique_ptr frees whatever was made by then.
LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
  // The callbacks call write unchecked, so a host without one is refused here.
  if (pluginUri == nullptr || std::strcmp(pluginUri, tobrin::lv2::kPluginUri) != 0 || write == nullptr) return nullptr;
  const std::optional<tobrin::ui::HostFeatures> hostFeatures = tobrin::ui::ReadHostFeatures(features, bundlePath);
  if (!hostFeatures) return nullptr;
  const LV2_URID_Map* map = hostFeatures->map;

  auto ui = std::make_unique<UiInstance>();
  ui->write = write;
  ui->controller = controller;
  // Both URIDs are mapped once here and kept, as SendNote needs them for each note.
  ui->eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
  ui->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);

  tobrin::ui::WindowOptions windowOptions;
  windowOptions.parent = hostFeatures->parent;
  windowOptions.scale = hostFeatures->scale;
  windowOptions.shippedPresets = hostFeatures->BundleFolder("presets");
  windowOptions.userPresets = tobrin::ui::UserPresetFolder();

  // Stays valid after release() below, which gives up ownership but leaves the object where it is.
  UiInstance* raw = ui.get();
  tobrin::ui::WindowHost host;
  host.writeControl = [raw](uint32_t port, float value) {
    // Format 0 is LV2's plain float for a control port, so the size must be that of one float.
    raw->write(raw->controller, port, sizeof value, 0, &value);
  };
  host.audition = [raw](bool on) { SendNote(*raw, on); };
  host.requestSize = hostFeatures->requestSize;
  std::string error;
  ui->window = SoundWindow::Open(windowOptions, std::move(host), error);
  if (!ui->window) return nullptr;
  *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->window->Handle()));
  // From here the host owns the instance, until it calls Cleanup.
  return ui.release();
}

// Takes plain floats only and ignores every other format or size. The value enters the model as
// the host's, so it isn't written back.
void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
  static_cast<UiInstance*>(handle)->window->PortValue(port, *static_cast<const float*>(buffer));
}

// The test probe.
SoundWindow& WindowOf(void* handle) { return *Interfaces::Of(handle).window; }

// NaN marks a port that has no control, as any number could be a real value.
double ProbeValue(void* handle, uint32_t port) {
  const tobrin::ui::ControlSpec* control = tobrin::ui::ControlForPort(port);
  return control != nullptr ? WindowOf(handle).Model().Value(*control) : std::numeric_limits<double>::quiet_NaN();
}
// Finds a part's box by name and returns 1, or returns 0 and leaves `out` untouched when the part
// is unknown or not on show.
int ProbeBox(void* handle, const char* part, double out[4]) {
  const SoundWindow& window = WindowOf(handle);
  const tobrin::ui::SoundLayout& layout = window.Layout();
  const std::string name = part;
  tobrin::ui::Box box;
  bool found = true;
  // Searching back from position 0 tests the prefix alone: "port:12" passes, and the text after
  // its 5 characters gives port 12.
  if (name.rfind("port:", 0) == 0) {
    const tobrin::ui::ControlSpec* control = tobrin::ui::ControlForPort(static_cast<uint32_t>(std::atoi(name.c_str() + 5)));
    found = control != nullptr;
    // ControlForPort points into Controls(), so the distance from its start is the index; the
    // third control has layout.controls[2].
    if (found) box = layout.controls[static_cast<std::size_t>(control - tobrin::ui::Controls().data())];
  } else if (name.rfind("preset:", 0) == 0) {
    found = false;
    const auto& entries = window.Presets().Entries();
    // With the menu closed the loop never runs, so no preset has a box. Of equal names, the first
    // in the list is taken.
    for (std::size_t i = 0; i < entries.size() && window.State().menuOpen; ++i) {
      if (entries[i].name == name.substr(7)) {
        box = tobrin::ui::MenuItem(layout, i, entries.size());
        found = true;
        break;
      }
    }
  } else if (name == "presets") {
    box = layout.presetButton;
  } else if (name == "save") {
    box = layout.saveButton;
  } else if (name == "audition") {
    box = layout.audition;
  } else if (name == "picture") {
    box = layout.picture;
  } else if (name == "status") {
    box = layout.status;
  } else {
    found = false;
  }
  if (!found) return 0;
  out[0] = box.x;
  out[1] = box.y;
  out[2] = box.w;
  out[3] = box.h;
  return 1;
}
void ProbeSize(void* handle, int* width, int* height) {
  *width = static_cast<int>(WindowOf(handle).Layout().width);
  *height = static_cast<int>(WindowOf(handle).Layout().height);
}
const char* ProbeStatus(void* handle) {
  auto* ui = static_cast<UiInstance*>(handle);
  // Copied into the instance so that the pointer returned lasts until the next call or Cleanup.
  ui->status = ui->window->State().status;
  return ui->status.c_str();
}
const char* ProbeText(void*, const char*) { return ""; }

const void* ExtensionData(const char* uri) {
  // Static, because the host keeps using the address after this call returns.
  static const tobrin::ui::UiProbe probe{Interfaces::DrawnSamples, Interfaces::RedrawCount, ProbeValue, ProbeBox,
      ProbeSize, ProbeStatus, ProbeText};
  return Interfaces::ExtensionData(uri, probe);
}

const LV2UI_Descriptor kDescriptor{tobrin::lv2::kUiUri, Instantiate, Interfaces::Cleanup, PortEvent, ExtensionData};

}  // namespace

// Hosts count up from 0 until they get null. Index 0 is this window and index 1 is kit variant 0;
// since 0 is handled first, index - 1 can't wrap round.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  switch (index) {
    case 0: return &kDescriptor;
    default: return tobrin::ui::KitUiDescriptor(index - 1);
  }
}
