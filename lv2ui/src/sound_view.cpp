/*
 * Paints the sound window with cairo from a ViewState it only reads. DrawSoundWindow goes from
 * back to front: background, top bar, picture, panels with their knobs, then the open menu.
 * Positions come from the shared layout, values from the model, and the curves from the rendered
 * picture, which may be absent. Clips are set between a save and a restore, so they do not reach
 * later drawing.
 */
#include "lv2ui/sound_view.h"

#include "lv2ui/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tobrin::ui {

namespace {

constexpr std::array<Colour, 3> kOscillatorColours{{{0.95, 0.55, 0.25}, {0.30, 0.75, 0.95}, {0.85, 0.40, 0.85}}};
// The sample value drawn as 0 dB; a gain of 1 is drawn at the same height.
constexpr double kTableFullScale = 32767.0;
constexpr double kPi = 3.14159265358979323846;

// A round knob with its value arc from the start of the range, the value
// below it (or the text being typed) and, for frequencies, the note.
void Knob(cairo_t* cr, const ViewState& state, std::size_t index) {
  const ControlSpec& control = Controls()[index];
  const Box& cell = state.layout.controls[index];
  if (cell.w <= 0 || cell.h <= 0) return;  // a control this window does not offer
  const double s = state.layout.scale;
  const double value = state.model->Value(index);
  const bool focused = state.focus == static_cast<int>(index);
  if (focused) {
    SetColour(cr, kAccent, 0.6);
    cairo_set_line_width(cr, 1.0 * s);
    cairo_rectangle(cr, cell.x + 1.5 * s, cell.y + 0.5 * s, cell.w - 3 * s, cell.h - 1 * s);
    cairo_stroke(cr);
  }
  Font(cr, s, 9);
  SetColour(cr, kDim);
  // Label baselines start at 10 and lie 10 apart, so a third line sits at 30, just above the
  // dial's top at 34.
  const std::vector<std::string> label = Wrap(cr, control.shortLabel, cell.w - 4 * s, 3);
  for (std::size_t line = 0; line < label.size(); ++line)
    Text(cr, label[line], cell.CenterX(), cell.y + (10 + 10 * static_cast<double>(line)) * s, 0.5);

  const double top = cell.y + 34 * s, bottom = cell.y + cell.h - 26 * s;
  // The tightest of width, height and the 24 limit wins, but the radius never drops below 4, even
  // in a very low cell. At scale 1 a cell of 60 by 120 gives min(21.6, 30, 24) = 21.6.
  const double radius = std::max(4 * s, std::min({cell.w * 0.36, (bottom - top) / 2, 24 * s}));
  // cairo_arc draws a line from the current point if there is one, so a point left over from the
  // label would be joined to the dial.
  cairo_new_path(cr);
  const double cx = cell.CenterX(), cy = (top + bottom) / 2;
  if (control.kind == ControlKind::Selector) {
    const Box box{cell.x + 4 * s, cy - 12 * s, cell.w - 8 * s, 24 * s};
    FillBox(cr, box, {0.24, 0.25, 0.30});
    SetColour(cr, kAccent);
    Font(cr, s, 11, true);
    Text(cr, ValueText(control, value), box.CenterX(), box.CenterY() + 4 * s, 0.5);
  } else {
    // With y pointing down, cairo angles grow clockwise. The arc runs from lower left over the top
    // to lower right and leaves the gap at the bottom; position 0.5 gives 1.5 pi, straight up.
    const double start = 0.75 * kPi, sweep = 1.5 * kPi;
    const double position = PositionOf(control, value);
    cairo_set_line_width(cr, 4 * s);
    SetColour(cr, kGrid);
    cairo_arc(cr, cx, cy, radius, start, start + sweep);
    cairo_stroke(cr);
    // Controls that belong to no oscillator have a number below 1, which must not be used as a
    // colour index.
    const Colour arc = control.oscillator >= 1 ? kOscillatorColours[static_cast<std::size_t>(control.oscillator - 1)] : kAccent;
    SetColour(cr, arc);
    cairo_arc(cr, cx, cy, radius, start, start + sweep * position);
    cairo_stroke(cr);
    const double angle = start + sweep * position;
    cairo_set_line_width(cr, 2 * s);
    SetColour(cr, kText);
    cairo_move_to(cr, cx + std::cos(angle) * radius * 0.3, cy + std::sin(angle) * radius * 0.3);
    cairo_line_to(cr, cx + std::cos(angle) * radius * 0.9, cy + std::sin(angle) * radius * 0.9);
    cairo_stroke(cr);
  }
  Font(cr, s, 10.5);
  const double valueLine = cell.y + cell.h - 14 * s;
  // The empty branch keeps a selector's value from being written twice, while one being edited
  // goes on to the text field below.
  if (control.kind == ControlKind::Selector && !(state.edit.active && state.edit.control == static_cast<int>(index))) {
    // The selector's box shows its value.
  } else if (state.edit.active && state.edit.control == static_cast<int>(index)) {
    const Box box{cell.x + 2 * s, valueLine - 11 * s, cell.w - 4 * s, 15 * s};
    FillBox(cr, box, {0.05, 0.05, 0.06});
    SetColour(cr, kAccent);
    Text(cr, state.edit.text + "|", box.CenterX(), valueLine, 0.5);
  } else {
    SetColour(cr, kText);
    Text(cr, ValueText(control, value), cx, valueLine, 0.5);
  }
  if (control.kind == ControlKind::Frequency) {
    SetColour(cr, kDim);
    Font(cr, s, 9.5);
    // The 26 kept free under the dial hold both lines: the value's baseline is 14 above the cell's
    // bottom, the note's 2 above it.
    Text(cr, NoteText(value), cx, valueLine + 12 * s, 0.5);
  }
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into at most about `count` parts.
double NiceStep(double span, double count) {
  // The span must be above zero for the logarithm. A span of 430 in 8 parts gives raw 53.75 and
  // power 10; 10, 20 and 50 are too small, so the step is 100.
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  // Reached only if rounding in the logarithm or power leaves even ten times the power below raw.
  return 10.0 * power;
}

std::string Seconds(double seconds) {
  char text[32];
  // Both formats take one double, so a single argument serves either. 0.25 becomes "250 ms" and
  // 1.5 becomes "1.50 s".
  std::snprintf(text, sizeof text, seconds < 1.0 ? "%.0f ms" : "%.2f s", seconds < 1.0 ? seconds * 1000.0 : seconds);
  return text;
}

void TimeAxis(cairo_t* cr, const Box& plot, double seconds, double scale, bool labels) {
  const double ms = seconds * 1000.0;
  const double step = NiceStep(ms, 8.0);
  Font(cr, scale, 9);
  // The small tolerance keeps the last line when repeated adding overshoots slightly. A note of
  // 800 ms has a step of 100 and lines from 0 to 800.
  for (double t = 0.0; t <= ms + 1e-9; t += step) {
    const double x = plot.x + plot.w * t / ms;
    SetColour(cr, kGrid);
    cairo_move_to(cr, x, plot.y);
    cairo_line_to(cr, x, plot.y + plot.h);
    cairo_stroke(cr);
    if (labels) {
      char text[32];
      std::snprintf(text, sizeof text, "%g", t);
      SetColour(cr, kDim);
      Text(cr, text, x, plot.y + plot.h + 11 * scale, 0.5);
    }
  }
  if (labels) {
    SetColour(cr, kDim);
    Text(cr, "ms", plot.x - 6 * scale, plot.y + plot.h + 11 * scale, 1.0);
  }
}

void Picture(cairo_t* cr, const ViewState& state) {
  const SoundLayout& layout = state.layout;
  const double s = layout.scale;
  FillBox(cr, layout.picture, kPanel);
  const SoundPicture* picture = state.picture;
  if (picture == nullptr) return;
  // At least 10 ms are shown, so an empty picture does not lead to a division by zero in the axes
  // and tracks.
  const double seconds = std::max(picture->Seconds(), 0.01);
  Font(cr, s, 11, true);
  SetColour(cr, kText);
  std::string heading = picture->samples.empty() ? "Silent: no oscillator sounds"
                                                 : "Note " + Seconds(picture->Seconds()) + (picture->cut ? " (cut)" : "");
  Text(cr, heading, layout.picture.x + 8 * s, layout.picture.y + 13 * s);
  Font(cr, s, 10);
  for (std::size_t k = 0; k < 3; ++k) {
    SetColour(cr, kOscillatorColours[k]);
    Text(cr, "Osc " + std::to_string(k + 1), layout.picture.x + layout.picture.w - (170 - 55 * static_cast<double>(k)) * s,
         layout.picture.y + 13 * s);
  }

  // The waveform, min and max per column, with the fade gains over it.
  const Box& wave = layout.waveform;
  cairo_set_line_width(cr, 1.0);
  TimeAxis(cr, wave, seconds, s, false);
  // The plot spans at least full scale and grows for louder notes, with 5% to spare. A peak of
  // 40000 gives 42000, which puts the 0 dB line at 78% of the half height.
  const double range = std::max(picture->peak, kTableFullScale) * 1.05;
  SetColour(cr, kGrid);
  cairo_move_to(cr, wave.x, wave.CenterY());
  cairo_line_to(cr, wave.x + wave.w, wave.CenterY());
  cairo_stroke(cr);
  Font(cr, s, 9);
  SetColour(cr, kDim);
  Text(cr, "0 dB", wave.x - 4 * s, wave.y + wave.h / 2 * (1 - kTableFullScale / range) + 3 * s, 1.0);
  const std::size_t count = picture->samples.size();
  const int columns = std::max(1, static_cast<int>(wave.w));
  SetColour(cr, kWave);
  for (int column = 0; column < columns && count > 0; ++column) {
    // Integer arithmetic splits the samples without gaps: 1000 samples over 300 columns give
    // column 1 samples 3 to 5. With fewer samples than columns, a column still takes one, as end
    // is at least begin + 1.
    const std::size_t begin = count * static_cast<std::size_t>(column) / static_cast<std::size_t>(columns);
    const std::size_t end = std::max(begin + 1, count * static_cast<std::size_t>(column + 1) / static_cast<std::size_t>(columns));
    float low = picture->samples[begin], high = low;
    for (std::size_t i = begin; i < end && i < count; ++i) {
      low = std::min(low, picture->samples[i]);
      high = std::max(high, picture->samples[i]);
    }
    const double x = wave.x + column + 0.5;
    cairo_move_to(cr, x, wave.CenterY() - high / range * wave.h / 2);
    // The extra half pixel gives a column with equal low and high some length; a zero-length line
    // would not show.
    cairo_line_to(cr, x, wave.CenterY() - low / range * wave.h / 2 + 0.5);
  }
  cairo_stroke(cr);
  // Track points at most one per half pixel: long notes hold far more.
  const auto xOf = [&](const Box& plot, std::size_t i) {
    // Turns the sample count at a track point into time and then into a place in the given plot.
    return plot.x + plot.w * (static_cast<double>(picture->trackAt[i]) / kPictureRate) / seconds;
  };
  cairo_set_line_width(cr, 1.5 * s);
  for (std::size_t k = 0; k < 3; ++k) {
    if (!picture->sounding[k]) continue;
    SetColour(cr, kOscillatorColours[k], 0.9);
    const std::vector<float>& gain = picture->gain[k];
    double last = -1.0;
    for (std::size_t i = 0; i < gain.size(); ++i) {
      const double x = xOf(wave, i);
      // The first and last points are exempt from thinning, so the curve reaches both ends of the
      // note.
      if (i != 0 && i + 1 != gain.size() && x - last < 0.5) continue;
      const double y = wave.CenterY() - gain[i] * kTableFullScale / range * wave.h / 2;
      // The first point is drawn at the plot's left edge, although its value was taken at the end
      // of the first block.
      if (i == 0) cairo_move_to(cr, wave.x, y); else cairo_line_to(cr, x, y);
      last = x;
    }
    cairo_stroke(cr);
  }

  // The pitch of each oscillator on a logarithmic axis in Hz.
  const Box& pitch = layout.pitch;
  cairo_set_line_width(cr, 1.0);
  TimeAxis(cr, pitch, seconds, s, true);
  const double lowHz = 20.0, highHz = 16000.0;
  // Equal ratios take equal heights: 20 Hz is at the bottom, 16000 Hz at the top, and their
  // geometric mean, about 566 Hz, in the middle.
  const auto yOf = [&](double hz) { return pitch.y + pitch.h * (1.0 - std::log(hz / lowHz) / std::log(highHz / lowHz)); };
  Font(cr, s, 9);
  // Grid lines at 1, 2 and 5 of each decade; labels at the decades first,
  // then between them where they keep 11 px apart.
  std::vector<double> labelled;
  const auto label = [&](double hz) {
    for (const double y : labelled)
      if (std::abs(y - yOf(hz)) < 11 * s) return;
    // Holds heights in pixels, not frequencies, because labels are kept apart by distance on
    // screen. An earlier label wins over a later one too close to it.
    labelled.push_back(yOf(hz));
    char text[16];
    std::snprintf(text, sizeof text, hz >= 1000 ? "%gk" : "%g", hz >= 1000 ? hz / 1000 : hz);
    SetColour(cr, kDim);
    Text(cr, text, pitch.x - 4 * s, yOf(hz) + 3 * s, 1.0);
  };
  for (const double hz : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
    SetColour(cr, kGrid);
    cairo_move_to(cr, pitch.x, yOf(hz));
    cairo_line_to(cr, pitch.x + pitch.w, yOf(hz));
    cairo_stroke(cr);
  }
  for (const double hz : {100.0, 1000.0, 10000.0, 20.0, 50.0, 200.0, 500.0, 2000.0, 5000.0}) label(hz);
  SetColour(cr, kDim);
  Text(cr, "Hz", pitch.x - 30 * s, pitch.y + 8 * s, 1.0);
  cairo_save(cr);
  // Frequencies under 20 Hz or over 16000 Hz fall outside the plot, so the tracks are clipped to
  // it.
  cairo_rectangle(cr, pitch.x, pitch.y, pitch.w, pitch.h);
  cairo_clip(cr);
  cairo_set_line_width(cr, 2 * s);
  for (std::size_t k = 0; k < 3; ++k) {
    if (!picture->sounding[k]) continue;
    SetColour(cr, kOscillatorColours[k]);
    const std::vector<float>& track = picture->frequency[k];
    bool drawing = false;
    double last = -1.0;
    for (std::size_t i = 0; i < track.size(); ++i) {
      // The track's first entry already holds the frequency after one block, so the true start
      // comes from the sweep summary.
      const double hz = i == 0 ? picture->sweeps[k].startHz : track[i];
      // A silent or zero-frequency point ends the line. The next audible point then starts with a
      // move, which leaves a gap instead of a stroke across the silence. The negated test also
      // catches NaN.
      if (!(hz > 0.0) || picture->gain[k][i] == 0.0f) {
        drawing = false;
        continue;
      }
      const double x = i == 0 ? pitch.x : xOf(pitch, i);
      // Only points within a running line are thinned, so the first one after a gap is kept
      // however close it is.
      if (drawing && i + 1 != track.size() && x - last < 0.5) continue;
      // Raising the frequency to at least 1 Hz keeps the logarithm from running far below the plot
      // as a sweep nears zero.
      if (drawing) cairo_line_to(cr, x, yOf(std::max(hz, 1.0))); else cairo_move_to(cr, x, yOf(std::max(hz, 1.0)));
      drawing = true;
      last = x;
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

std::string SweepText(const SweepSummary& sweep) {
  char text[96];
  if (sweep.reachesZero)
    std::snprintf(text, sizeof text, "%.0f Hz falls to 0 Hz in %s", sweep.startHz, Seconds(sweep.seconds).c_str());
  else if (sweep.endHz == sweep.startHz)
    std::snprintf(text, sizeof text, "%.0f Hz, no sweep", sweep.startHz);
  else
    std::snprintf(text, sizeof text, "%.0f \xE2\x86\x92 %.0f Hz, 95%% in %s", sweep.startHz, sweep.endHz,
                  Seconds(sweep.seconds).c_str());
  return text;
}

void Panels(cairo_t* cr, const ViewState& state) {
  const SoundLayout& layout = state.layout;
  const double s = layout.scale;
  for (std::size_t i = 0; i < 4; ++i) {
    const Box& panel = layout.panels[i];
    FillBox(cr, panel, kPanel);
    Font(cr, s, 12, true);
    SetColour(cr, i < 3 ? kOscillatorColours[i] : kText);
    Text(cr, i < 3 ? "Oscillator " + std::to_string(i + 1) : "Mix", panel.x + 8 * s, panel.y + 15 * s);
    Font(cr, s, 10);
    SetColour(cr, kDim);
    // Without a picture the line under the heading stays blank, so "silent" appears only for a
    // rendered note.
    if (i < 3 && state.picture != nullptr) {
      const std::string sweep = state.picture->sounding[i] ? SweepText(state.picture->sweeps[i]) : "silent";
      Text(cr, sweep, panel.x + 8 * s, panel.y + 29 * s);
    } else if (i == 3) {
      Text(cr, state.title.empty() ? "Osc 3 mode and output level" : "Osc 3 mode", panel.x + 8 * s, panel.y + 29 * s);
    }
  }
  // Knobs follow the panel loop because the panel fills would paint over them.
  for (std::size_t index = 0; index < Controls().size(); ++index) Knob(cr, state, index);
  const Box& pad = layout.audition;
  FillBox(cr, pad, state.auditioning ? kAccent : Colour{0.28, 0.24, 0.20});
  SetColour(cr, state.auditioning ? kBackground : kText);
  Font(cr, s, 13, true);
  Text(cr, "Audition", pad.CenterX(), pad.CenterY() + 5 * s, 0.5);
}

void TopBar(cairo_t* cr, const ViewState& state) {
  const SoundLayout& layout = state.layout;
  const double s = layout.scale;
  Font(cr, s, 16, true);
  SetColour(cr, kAccent);
  Text(cr, state.title.empty() ? "Tobrin" : state.title, 10 * s, 22 * s);
  Button(cr, layout.presetButton, "Preset: " + (state.presetName.empty() ? std::string("(none)") : state.presetName) + "  \xE2\x96\xBE",
         s, state.menuOpen);
  Button(cr, layout.saveButton, "Save as\xE2\x80\xA6", s, state.edit.active && state.edit.control < 0);
  Font(cr, s, 11);
  // A preset name is typed in the status box, so it hides the last message until the edit ends.
  if (state.edit.active && state.edit.control < 0) {
    FillBox(cr, layout.status, {0.05, 0.05, 0.06});
    SetColour(cr, kAccent);
    Text(cr, "Name: " + state.edit.text + "|", layout.status.x + 6 * s, layout.status.y + 16 * s);
  } else {
    SetColour(cr, kDim);
    Text(cr, state.status, layout.status.x + 6 * s, layout.status.y + 16 * s);
  }
}

void Menu(cairo_t* cr, const ViewState& state) {
  if (!state.menuOpen || state.presets == nullptr) return;
  const double s = state.layout.scale;
  const std::vector<PresetEntry>& entries = state.presets->Entries();
  Font(cr, s, 11);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The same function places items for SoundEditor::Press, so a click meets the entry drawn
    // there; both must pass the full entry count.
    const Box item = MenuItem(state.layout, i, entries.size());
    FillBox(cr, item, entries[i].user ? Colour{0.20, 0.22, 0.27} : Colour{0.24, 0.25, 0.29});
    SetColour(cr, entries[i].error.empty() ? kText : kDim);
    std::string text = entries[i].name + (entries[i].user ? "  (yours)" : "");
    if (!entries[i].error.empty()) text += "  (does not read)";
    cairo_save(cr);
    // The clip cuts long names short of the item's right edge, so they do not run into the next
    // column.
    cairo_rectangle(cr, item.x, item.y, item.w - 2 * s, item.h);
    cairo_clip(cr);
    Text(cr, text, item.x + 8 * s, item.y + item.h / 2 + 4 * s);
    cairo_restore(cr);
  }
  // The placeholder borrows the place of a single entry. It is no entry itself, so a press on it
  // applies nothing.
  if (entries.empty()) {
    const Box item = MenuItem(state.layout, 0, 1);
    FillBox(cr, item, {0.24, 0.25, 0.29});
    SetColour(cr, kDim);
    Text(cr, "no presets found", item.x + 8 * s, item.y + item.h / 2 + 4 * s);
  }
}

}  // namespace

void DrawSoundWindow(cairo_t* cr, const ViewState& state) {
  SetColour(cr, kBackground);
  cairo_paint(cr);
  TopBar(cr, state);
  Picture(cr, state);
  Panels(cr, state);
  // The menu comes last because it hangs over the picture and may cover the panels.
  Menu(cr, state);
}

}  // namespace tobrin::ui
