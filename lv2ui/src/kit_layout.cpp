/*
 * Computes where everything in the kit window lies and which pad or field is under a point. The
 * top bar comes first, then the pad grid with the chosen pad's fields beside it, and the sound
 * area takes the remaining height. Sizes are multiplied by the scale, which counts as at least 1,
 * and widths or heights that run out of room become 0 instead of negative.
 */
#include "lv2ui/kit_layout.h"

#include <algorithm>
#include <cmath>

#include "lv2ui/control_scale.h"

namespace tobrin::ui {

KitLayout LayOutKit(double width, double height, double scale) {
  KitLayout layout;
  const double s = std::max(scale, 1.0);
  layout.scale = s;
  layout.width = width;
  layout.height = height;
  const double pad = 8 * s, gap = 4 * s;
  layout.kitButton = {112 * s, 4 * s, 240 * s, 24 * s};
  layout.saveButton = {layout.kitButton.x + layout.kitButton.w + pad, 4 * s, 120 * s, 24 * s};
  const double statusX = layout.saveButton.x + layout.saveButton.w + pad;
  layout.status = {statusX, 4 * s, std::max(0.0, width - statusX - pad), 24 * s};
  layout.itemHeight = 20 * s;

  const double top = 36 * s;
  const double cellWidth = 118 * s, cellHeight = 43 * s;
  // Pads run left to right, then down: pad 5 lands in column 1, row 1. The space below is reserved
  // for four rows, so a larger grid needs kitBottom changed too.
  for (std::size_t p = 0; p < kGridPads; ++p) {
    const double column = static_cast<double>(p % 4), row = static_cast<double>(p / 4);
    layout.pads[p] = {pad + column * (cellWidth + gap), top + row * (cellHeight + gap), cellWidth, cellHeight};
  }
  const double right = pad + 4 * cellWidth + 3 * gap + 2 * pad;
  const double rightWidth = std::max(0.0, width - right - pad);
  layout.padTitle = {right, top, rightWidth, 20 * s};
  const double fieldWidth = std::max(0.0, (rightWidth - gap) / 2), fieldHeight = 40 * s;
  for (int f = 0; f < kKitFieldCount; ++f) {
    layout.fields[static_cast<std::size_t>(f)] = {right + (f % 2) * (fieldWidth + gap),
                                                  top + 24 * s + (f / 2) * (fieldHeight + gap), fieldWidth, fieldHeight};
  }
  const double failureTop = top + 24 * s + 2 * (fieldHeight + gap);
  const double kitBottom = top + 4 * cellHeight + 3 * gap + gap;
  layout.failure = {right, failureTop, rightWidth, std::max(0.0, kitBottom - failureTop - gap)};

  // At scale 1 this is 36 + 4 * 43 + 3 * 4 + 4 = 224 pixels.
  layout.soundTop = kitBottom;
  // LayOut is not told of soundTop, so the sound's boxes count from the top of its own area, and
  // drawing and clicks must shift by soundTop.
  layout.sound = LayOut(width, std::max(0.0, height - kitBottom), s);
  // A pad's sound has no output level: the mix panel keeps only oscillator 3's mode.
  for (std::size_t i = 0; i < Controls().size(); ++i)
    if (Controls()[i].kind == ControlKind::OutputLevel) layout.sound.controls[i] = Box{};
  return layout;
}

Box KitMenuItem(const KitLayout& layout, std::size_t entry, std::size_t count) {
  return MenuItemBelow(layout.kitButton, layout.width, layout.height, layout.itemHeight, layout.scale, entry, count);
}

// A point in a gap between pads or outside the grid gives -1.
int PadAt(const KitLayout& layout, double x, double y) {
  for (std::size_t p = 0; p < layout.pads.size(); ++p)
    if (layout.pads[p].Contains(x, y)) return static_cast<int>(p);
  return -1;
}

int FieldAt(const KitLayout& layout, double x, double y) {
  for (std::size_t f = 0; f < layout.fields.size(); ++f)
    if (layout.fields[f].Contains(x, y)) return static_cast<int>(f);
  return -1;
}

}  // namespace tobrin::ui
