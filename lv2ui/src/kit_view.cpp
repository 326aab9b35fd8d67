/*
 * Draws the kit window with cairo from a KitViewState, which it reads and does not change.
 * DrawKitWindow paints from back to front: the sound area, then the bar, pads and fields, then the
 * open menu over them. The texts shown for a pad come from PadLines and FieldText, which code
 * outside the drawing also calls, so their form matters beyond the screen.
 */
#include "lv2ui/kit_view.h"

#include <cmath>

#include "document/kit_file.h"
#include "lv2ui/drawing.h"
#include "lv2ui/kit_text.h"

namespace tobrin::ui {

namespace {

constexpr Colour kPadColour{0.22, 0.23, 0.27};
constexpr Colour kSelectedColour{0.30, 0.32, 0.38};
constexpr Colour kLight{0.35, 0.90, 0.45};

std::string LevelText(float levelDb) { return HundredthsText(static_cast<int>(std::lround(levelDb * 100.0f))) + " dB"; }
// The centre is decided after rounding, so a pan of 0.004 shows as "C" and not as "0"; -0.5 shows
// as "-0.5".
std::string PanText(float pan) {
  const int hundredths = static_cast<int>(std::lround(pan * 100.0f));
  return hundredths == 0 ? "C" : HundredthsText(hundredths);
}

// An active edit with a negative control is the kit's name being typed. It takes the place of the
// status text until it ends.
void Bar(cairo_t* cr, const KitViewState& state) {
  const KitLayout& layout = state.layout;
  const double s = layout.scale;
  // Fills the whole strip above the sound area, so it has to come before the pads and fields,
  // which lie on top of it.
  FillBox(cr, {0, 0, layout.width, layout.soundTop}, kBackground);
  Font(cr, s, 16, true);
  SetColour(cr, kAccent);
  Text(cr, "Tobrin Kit", 10 * s, 22 * s);
  const std::string name = state.kit != nullptr && !state.kit->Name().empty() ? state.kit->Name() : "(none)";
  Button(cr, layout.kitButton, "Kit: " + name + "  \xE2\x96\xBE", s, state.menuOpen);
  Button(cr, layout.saveButton, "Save kit as\xE2\x80\xA6", s, state.edit.active && state.edit.control < 0);
  Font(cr, s, 11);
  if (state.edit.active && state.edit.control < 0) {
    FillBox(cr, layout.status, {0.05, 0.05, 0.06});
    SetColour(cr, kAccent);
    Text(cr, "Kit name: " + state.edit.text + "|", layout.status.x + 6 * s, layout.status.y + 16 * s);
  } else {
    SetColour(cr, kDim);
    Text(cr, state.status, layout.status.x + 6 * s, layout.status.y + 16 * s);
  }
}

void Pads(cairo_t* cr, const KitViewState& state) {
  const KitLayout& layout = state.layout;
  const double s = layout.scale;
  const std::size_t count = state.kit != nullptr ? state.kit->Pads().size() : 0;
  for (std::size_t p = 0; p < layout.pads.size(); ++p) {
    const Box& cell = layout.pads[p];
    // Cells beyond the kit's pads stay blank. With no kit the count is 0, so this also keeps the
    // code below from reading a null kit.
    if (p >= count) {
      FillBox(cr, cell, kPanel);
      continue;
    }
    const bool selected = state.selected == static_cast<int>(p);
    // Pressed wins over selected, as a pressed pad is normally the selected one too.
    FillBox(cr, cell, state.pressed == static_cast<int>(p) ? kAccent : selected ? kSelectedColour : kPadColour);
    if (selected) {
      SetColour(cr, kAccent);
      cairo_set_line_width(cr, 1.5 * s);
      // Inset by half the line width (0.75 of 1.5), so the outline falls inside the cell and not
      // over its neighbours.
      cairo_rectangle(cr, cell.x + 0.75 * s, cell.y + 0.75 * s, cell.w - 1.5 * s, cell.h - 1.5 * s);
      cairo_stroke(cr);
    }
    // The light: on while the pad sounds.
    const bool lit = (state.lit >> p) & 1u;
    // cairo_arc draws a line from any current point to the arc's start, so the path is emptied
    // first.
    cairo_new_path(cr);
    SetColour(cr, lit ? kLight : kGrid);
    cairo_arc(cr, cell.x + cell.w - 9 * s, cell.y + 9 * s, 4 * s, 0, 2 * 3.14159265358979323846);
    cairo_fill(cr);
    const std::vector<std::string> lines = PadLines(state.kit->Pads()[p]);
    cairo_save(cr);
    // The light spans 13 to 5 units from the cell's right edge; cutting the text off at 16 keeps
    // long names from running under it. The restore below lifts the clip for the next pad.
    cairo_rectangle(cr, cell.x, cell.y, cell.w - 16 * s, cell.h);
    cairo_clip(cr);
    for (std::size_t line = 0; line < lines.size(); ++line) {
      Font(cr, s, line == 0 ? 11 : 9, line == 0);
      SetColour(cr, line == 0 ? kText : kDim);
      // Baselines fall at 12, 21.5, 31 and 40.5 units, one for each line PadLines can give.
      Text(cr, lines[line], cell.x + 6 * s, cell.y + (12 + 9.5 * static_cast<double>(line)) * s);
    }
    cairo_restore(cr);
  }
}

void Fields(cairo_t* cr, const KitViewState& state) {
  const KitLayout& layout = state.layout;
  const double s = layout.scale;
  // Guards each use of the selected pad below: there must be a kit, and the index must lie within
  // its pads.
  const bool any = state.kit != nullptr && state.selected >= 0 &&
                   static_cast<std::size_t>(state.selected) < state.kit->Pads().size();
  Font(cr, s, 12, true);
  SetColour(cr, kText);
  Text(cr, any ? "Pad " + std::to_string(state.selected + 1) + ": " + state.kit->Pads()[static_cast<std::size_t>(state.selected)].name
               : "No pad selected",
       layout.padTitle.x, layout.padTitle.y + 14 * s);
  for (int f = 0; f < kKitFieldCount; ++f) {
    const Box& box = layout.fields[static_cast<std::size_t>(f)];
    FillBox(cr, box, kPanel);
    Font(cr, s, 9);
    SetColour(cr, kDim);
    Text(cr, FieldLabel(f), box.x + 6 * s, box.y + 12 * s);
    // Without a pad the boxes and labels are still drawn, but no values.
    if (!any) continue;
    const bool editing = state.edit.active && state.edit.control == f;
    const Box value{box.x + 4 * s, box.y + 16 * s, box.w - 8 * s, 20 * s};
    FillBox(cr, value, editing ? Colour{0.05, 0.05, 0.06} : Colour{0.24, 0.25, 0.30});
    Font(cr, s, 11, !editing);
    SetColour(cr, editing ? kAccent : kText);
    const KitPadInfo& pad = state.kit->Pads()[static_cast<std::size_t>(state.selected)];
    Text(cr, editing ? state.edit.text + "|" : FieldText(pad, f), value.x + 6 * s, value.y + 14 * s);
  }
  // Shown whether or not a pad is selected, since a failed load can leave the kit without pads.
  if (state.kit != nullptr && !state.kit->Failure().empty()) {
    const Box& box = layout.failure;
    FillBox(cr, box, {0.22, 0.12, 0.12});
    Font(cr, s, 10);
    SetColour(cr, kWarning);
    const std::vector<std::string> lines = Wrap(cr, "Not loaded: " + state.kit->Failure(), box.w - 12 * s, 3);
    for (std::size_t line = 0; line < lines.size(); ++line)
      Text(cr, lines[line], box.x + 6 * s, box.y + (13 + 12 * static_cast<double>(line)) * s);
  }
}

// Rows come from KitMenuItem with the same entry count that OnButtonPress uses, so a click lands
// on the row that is seen. Both must change together.
void Menu(cairo_t* cr, const KitViewState& state) {
  if (!state.menuOpen || state.kits == nullptr) return;
  const double s = state.layout.scale;
  const std::vector<KitEntry>& entries = state.kits->Entries();
  Font(cr, s, 11);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Box item = KitMenuItem(state.layout, i, entries.size());
    FillBox(cr, item, entries[i].user ? Colour{0.20, 0.22, 0.27} : Colour{0.24, 0.25, 0.29});
    SetColour(cr, kText);
    cairo_save(cr);
    cairo_rectangle(cr, item.x, item.y, item.w - 2 * s, item.h);
    cairo_clip(cr);
    Text(cr, entries[i].name + (entries[i].user ? "  (yours)" : ""), item.x + 8 * s, item.y + item.h / 2 + 4 * s);
    cairo_restore(cr);
  }
  // This row is just a notice: the click test walks the entries, and there are none to hit.
  if (entries.empty()) {
    const Box item = KitMenuItem(state.layout, 0, 1);
    FillBox(cr, item, {0.24, 0.25, 0.29});
    SetColour(cr, kDim);
    Text(cr, "no kits found", item.x + 8 * s, item.y + item.h / 2 + 4 * s);
  }
}

}  // namespace

std::vector<std::string> PadLines(const KitPadInfo& pad) {
  std::vector<std::string> lines{pad.name, FieldText(pad, kNoteField),
                                 LevelText(pad.levelDb) + "   pan " + PanText(pad.pan)};
  if (!pad.choke.empty()) lines.push_back("choke " + pad.choke);
  return lines;
}

// OnButtonPress turns these texts into the starting text of an edit: it cuts the level at its
// first space, so "-2.5 dB" becomes "-2.5", and looks for a pan of "C". A new format here needs a
// matching change there.
std::string FieldText(const KitPadInfo& pad, int field) {
  switch (field) {
    case kNoteField: return tobrin::document::NoteName(pad.note) + " (" + std::to_string(pad.note) + ")";
    case kLevelField: return LevelText(pad.levelDb);
    case kPanField: return PanText(pad.pan);
    case kChokeField: return pad.choke.empty() ? "none" : pad.choke;
    default: return "";
  }
}

const char* FieldLabel(int field) {
  switch (field) {
    case kNoteField: return "Note (C3 = 60)";
    case kLevelField: return "Level (dB, -60 to 12)";
    case kPanField: return "Pan (-1 left, 1 right)";
    case kChokeField: return "Choke group";
    default: return "";
  }
}

void DrawKitWindow(cairo_t* cr, const KitViewState& state) {
  SetColour(cr, kBackground);
  cairo_paint(cr);
  cairo_save(cr);
  // The sound window draws from its own y of 0, so the origin moves down for it and is put back
  // for the parts that use window coordinates.
  cairo_translate(cr, 0, state.layout.soundTop);
  DrawSoundWindow(cr, state.sound);
  cairo_restore(cr);
  Bar(cr, state);
  Pads(cr, state);
  Fields(cr, state);
  Menu(cr, state);
}

}  // namespace tobrin::ui
