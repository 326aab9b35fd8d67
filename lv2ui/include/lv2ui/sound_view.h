// Draws the single-sound window with cairo: it only draws what the state
// holds and keeps nothing between calls.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "lv2ui/preset_library.h"
#include "lv2ui/sound_layout.h"
#include "lv2ui/sound_model.h"
#include "lv2ui/sound_picture.h"

namespace tobrin::ui {

// What is being typed, and into what.
struct TextEdit {
  bool active = false;
  int control = -1;  // index in Controls(), or -1 for the preset name
  std::string text;
};

struct ViewState {
  const SoundModel* model = nullptr;
  const SoundPicture* picture = nullptr;
  const PresetLibrary* presets = nullptr;
  SoundLayout layout;
  int focus = -1;  // the control that takes keys, or -1
  TextEdit edit;
  bool menuOpen = false;
  bool auditioning = false;
  std::string presetName;  // the preset last applied, or empty
  std::string status;      // a message for the person: saved, refused, ...
  // The bar's title; empty: the single-sound window's own ("Tobrin"), with
  // the output level. A kit pad's sound shows its title and no level.
  std::string title;
};

// Paints the whole window.
void DrawSoundWindow(cairo_t* cr, const ViewState& state);

}  // namespace tobrin::ui
