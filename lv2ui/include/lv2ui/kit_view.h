// Draws the kit window with cairo: the kit bar, the pads, the selected
// pad's fields, the load error and the pad's sound below; it only draws
// what the state holds and keeps nothing between calls.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lv2ui/kit_layout.h"
#include "lv2ui/kit_library.h"
#include "lv2ui/kit_model.h"
#include "lv2ui/sound_view.h"

namespace tobrin::ui {

struct KitViewState {
  const KitModel* kit = nullptr;
  const KitLibrary* kits = nullptr;
  KitLayout layout;
  int selected = -1;   // the pad whose sound and fields are shown, or -1
  uint32_t lit = 0;    // the pads sounding (pad 0 in bit 0)
  int pressed = -1;    // the pad held down, auditioning
  bool menuOpen = false;
  TextEdit edit;       // control: a KitField, or -1 for the kit's name
  std::string status;  // a message for the person: saved, refused, ...
  ViewState sound;     // the selected pad's sound, in the sound area
};

// The lines a pad's cell shows: its name, its note, its level and pan, its
// choke group (when it has one).
std::vector<std::string> PadLines(const KitPadInfo& pad);

// What field `field` of `pad` shows: "D1 (38)", "-2.5 dB", "0.25", "hats".
std::string FieldText(const KitPadInfo& pad, int field);
const char* FieldLabel(int field);

// Paints the whole window.
void DrawKitWindow(cairo_t* cr, const KitViewState& state);

}  // namespace tobrin::ui
