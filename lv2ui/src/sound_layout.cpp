/*
 * Computes the window's geometry from its size and scale, and finds what lies under a point.
 * LayOut stacks a top bar, a picture with two plots and a row of four panels, then places one box
 * per control in the order of Controls(). Drawing and pointer handling share these boxes and the
 * menu functions, so what is shown and what reacts agree.
 */
#include "lv2ui/sound_layout.h"

#include <algorithm>
#include <cmath>

#include "lv2ui/control_scale.h"

namespace tobrin::ui {

SoundLayout LayOut(double width, double height, double scale) {
  SoundLayout layout;
  // Scales below 1 are raised to 1, and code that reads layout.scale gets the raised value.
  const double s = std::max(scale, 1.0);
  layout.scale = s;
  layout.width = width;
  layout.height = height;
  const double pad = 8 * s;
  const double bar = 32 * s;
  layout.presetButton = {96 * s, 4 * s, 240 * s, 24 * s};
  layout.saveButton = {layout.presetButton.x + layout.presetButton.w + pad, 4 * s, 96 * s, 24 * s};
  const double statusX = layout.saveButton.x + layout.saveButton.w + pad;
  layout.status = {statusX, 4 * s, std::max(0.0, width - statusX - pad), 24 * s};
  layout.itemHeight = 20 * s;

  // The picture takes 42% of the height under the bar but at least 150 scaled pixels. At height
  // 700 and scale 1 that is 668 * 0.42 = 280.56.
  const double pictureHeight = std::max(150 * s, (height - bar) * 0.42);
  layout.picture = {pad, bar + 4 * s, width - 2 * pad, pictureHeight};
  const double header = 18 * s, axis = 16 * s, left = 52 * s;
  // Two axis strips come off, one under each plot, and the plots halve the rest: 280.56 - 18 - 32
  // leaves 115.28 each.
  const double plotsHeight = pictureHeight - header - 2 * axis;
  layout.waveform = {layout.picture.x + left, layout.picture.y + header, layout.picture.w - left - pad,
                     plotsHeight * 0.5};
  layout.pitch = {layout.waveform.x, layout.waveform.y + layout.waveform.h + axis, layout.waveform.w,
                  plotsHeight * 0.5};

  const double panelsY = layout.picture.y + layout.picture.h + pad;
  // In a low window the panels shrink to zero height rather than going negative.
  const double panelHeight = std::max(0.0, height - panelsY - pad);
  // Five pads are the two outer margins and three gaps: a width of 1000 at scale 1 gives (1000 -
  // 40) / 4 = 240 per panel.
  const double panelWidth = (width - 5 * pad) / 4;
  for (std::size_t i = 0; i < 4; ++i)
    layout.panels[i] = {pad + static_cast<double>(i) * (panelWidth + pad), panelsY, panelWidth, panelHeight};

  // Oscillator panels: a two-line heading, then the group's eight controls
  // in two rows of four; oscillator 3's selector (the mix mode) sits in the
  // mix panel beside the level.
  const double heading = 36 * s;
  const double cellWidth = panelWidth / 4;
  const double cellHeight = std::max(0.0, (panelHeight - heading) / 2);
  const std::vector<ControlSpec>& controls = Controls();
  layout.controls.resize(controls.size());
  const Box& mix = layout.panels[3];
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlSpec& control = controls[i];
    if (control.kind == ControlKind::OutputLevel) {
      layout.controls[i] = {mix.x + mix.w / 2, mix.y + heading, mix.w / 2, cellHeight};
      continue;
    }
    // Parameters run in groups of eight from 1. Parameter 14 gives field 13 % 8 = 5, which is
    // column 1 of row 1.
    const std::size_t field = (control.parameter - 1) % 8;
    if (control.oscillator == 3 && control.kind == ControlKind::Selector) {
      layout.controls[i] = {mix.x, mix.y + heading, mix.w / 2, cellHeight};
      continue;
    }
    const Box& panel = layout.panels[static_cast<std::size_t>(control.oscillator - 1)];
    layout.controls[i] = {panel.x + static_cast<double>(field % 4) * cellWidth,
                          panel.y + heading + static_cast<double>(field / 4) * cellHeight, cellWidth, cellHeight};
  }
  // The audition pad takes what is left of the mix panel below its single row of controls.
  const double auditionTop = mix.y + heading + cellHeight + pad;
  layout.audition = {mix.x + pad, auditionTop, mix.w - 2 * pad, std::max(0.0, mix.y + mix.h - auditionTop - pad)};
  return layout;
}

Box MenuItemBelow(const Box& button, double width, double height, double itemHeight, double scale, std::size_t entry,
                  std::size_t count) {
  const double pad = 8 * scale;
  const double top = button.y + button.h;
  // Entries that do not fit below the button go on in further columns,
  // narrower and further left as they need.
  const auto rows = static_cast<std::size_t>(std::max(1.0, std::floor((height - top) / itemHeight)));
  // Rounds up, so a part-filled last column counts. With 33 rows, 60 entries need (60 + 32) / 33 =
  // 2 columns, and entry 40 lands in column 1, row 7.
  const std::size_t columns = std::max<std::size_t>(1, (count + rows - 1) / rows);
  const double itemWidth = std::min(280 * scale, (width - 2 * pad) / static_cast<double>(columns));
  // The menu starts at the button's left edge and moves left only as far as its columns need,
  // never past the margin.
  const double left = std::max(pad, std::min(button.x, width - pad - itemWidth * static_cast<double>(columns)));
  const std::size_t column = entry / rows, row = entry % rows;
  return {left + static_cast<double>(column) * itemWidth, top + static_cast<double>(row) * itemHeight, itemWidth,
          itemHeight};
}

Box MenuItem(const SoundLayout& layout, std::size_t entry, std::size_t count) {
  return MenuItemBelow(layout.presetButton, layout.width, layout.height, layout.itemHeight, layout.scale, entry, count);
}

// Returns an index into Controls(), or -1 where no control lies.
int ControlAt(const SoundLayout& layout, double x, double y) {
  for (std::size_t i = 0; i < layout.controls.size(); ++i)
    if (layout.controls[i].Contains(x, y)) return static_cast<int>(i);
  return -1;
}

}  // namespace tobrin::ui
