// Where everything of the kit window lies for a window size and a scale
// factor: the kit bar (the kit menu, "Save kit as…", the status), the 4x4
// grid of pads, the selected pad's fields (note, level, pan, choke group)
// and the load error; below them the selected pad's sound, laid out as the
// single-sound window in its own coordinates. Units are the window's pixels.
#pragma once

#include <array>
#include <cstddef>

#include "lv2ui/sound_layout.h"

namespace tobrin::ui {

// The window's size at a scale factor of 1; it grows with the factor.
inline constexpr int kKitBaseWidth = 920;
inline constexpr int kKitBaseHeight = 740;
inline constexpr std::size_t kGridPads = 16;

enum KitField : int { kNoteField = 0, kLevelField, kPanField, kChokeField, kKitFieldCount };

struct KitLayout {
  double scale = 1.0;
  double width = 0, height = 0;
  Box kitButton, saveButton, status;
  std::array<Box, kGridPads> pads;  // row by row, pad 1 top left
  Box padTitle;
  std::array<Box, kKitFieldCount> fields;
  Box failure;
  double soundTop = 0;  // the sound area's top edge
  SoundLayout sound;    // in the sound area's coordinates (y from soundTop)
  double itemHeight = 0;
};

KitLayout LayOutKit(double width, double height, double scale);

// The kit menu's entry `entry` (0 first) of `count` when it is open.
Box KitMenuItem(const KitLayout& layout, std::size_t entry, std::size_t count);

// The pad or field at (x, y), or -1.
int PadAt(const KitLayout& layout, double x, double y);
int FieldAt(const KitLayout& layout, double x, double y);

}  // namespace tobrin::ui
