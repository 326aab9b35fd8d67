/*
 * Turns pointer and key input into changes of the sound model, the preset library and the shared
 * view state. A press may work the menu, a text edit, a button or a knob, in that order of
 * precedence. A knob press sets an anchor that Motion measures from and Release drops. Typed text
 * gathers in the view state's edit until CommitEdit turns it into a control value or a preset
 * name.
 */
#include "lv2ui/sound_editor.h"

#include <X11/keysym.h>

namespace tobrin::ui {

namespace {

constexpr unsigned long kDoubleClickMs = 400;
constexpr double kDragPixels = 200.0;  // a full turn of a knob, at scale 1
constexpr double kFineFactor = 10.0;   // Shift drags this much finer
constexpr std::size_t kLongestEdit = 40;

}  // namespace

SoundEditor::SoundEditor(SoundModel& model, PresetLibrary& presets, ViewState& state, std::function<void(bool on)> audition)
    : model_(model), presets_(presets), state_(state), audition_(std::move(audition)) {}

void SoundEditor::SetByPerson(std::size_t control, double value) {
  model_.Set(Controls()[control], value, ChangeSource::Person);
}

void SoundEditor::Press(const PointerInput& input) {
  const double x = input.x, y = input.y;
  const int control = ControlAt(state_.layout, x, y);
  // X11 reports wheel steps up and down as buttons 4 and 5. They change the control under the
  // pointer and leave focus, menu and edit alone.
  if (input.button == 4 || input.button == 5) {
    if (control >= 0) {
      const std::size_t index = static_cast<std::size_t>(control);
      SetByPerson(index, StepValue(Controls()[index], model_.Value(index), input.button == 4 ? 1 : -1, input.shift));
    }
    return;
  }
  if (input.button != 1) return;
  // Without this, two quick clicks on a knob with one on empty ground between them would count as
  // a double-click.
  if (control < 0) lastClickControl_ = -1;
  // The open menu is tested first because it is drawn over the controls. A press outside its items
  // closes it and then acts as usual, except on the preset button, which would otherwise open it
  // again at once.
  if (state_.menuOpen) {
    state_.menuOpen = false;
    for (std::size_t i = 0; i < presets_.Entries().size(); ++i) {
      if (MenuItem(state_.layout, i, presets_.Entries().size()).Contains(x, y)) {
        ApplyPreset(i);
        return;
      }
    }
    if (state_.layout.presetButton.Contains(x, y)) return;
  }
  if (state_.edit.active) {
    // An edit with control -1 is the preset name, whose field is the status box. A press inside
    // the edited field keeps the edit; one elsewhere commits it and then carries on below.
    const bool onTarget = state_.edit.control >= 0 ? control == state_.edit.control : state_.layout.status.Contains(x, y);
    if (onTarget) return;
    CommitEdit();
  }
  if (state_.layout.presetButton.Contains(x, y)) {
    // Reading the folders on each opening picks up files added or removed meanwhile.
    presets_.Reload();
    state_.menuOpen = true;
    return;
  }
  if (state_.layout.saveButton.Contains(x, y)) {
    state_.edit = {true, -1, state_.presetName};
    return;
  }
  if (state_.layout.audition.Contains(x, y)) {
    state_.auditioning = true;
    if (audition_) audition_(true);
    return;
  }
  if (control < 0) {
    state_.focus = -1;
    return;
  }
  const std::size_t index = static_cast<std::size_t>(control);
  const ControlSpec& spec = Controls()[index];
  const bool doubleClick = control == lastClickControl_ && input.time - lastClickTime_ < kDoubleClickMs;
  // Forgetting the control after a double-click makes a quick third click start a new pair instead
  // of resetting again.
  lastClickControl_ = doubleClick ? -1 : control;
  lastClickTime_ = input.time;
  state_.focus = control;
  if (doubleClick) {
    SetByPerson(index, spec.defaultValue);
    return;
  }
  if (spec.kind == ControlKind::Selector) {
    const double value = model_.Value(index);
    // A selector steps up by one and wraps from its maximum to its minimum.
    SetByPerson(index, value >= spec.maximum ? spec.minimum : value + 1);
    return;
  }
  // The drag keeps the knob's position at the press, not its value, so pointer travel is even
  // along the knob whatever the control's scale.
  drag_ = {control, y, PositionOf(spec, model_.Value(index)), input.shift};
}

void SoundEditor::Motion(double y, bool fine) {
  if (drag_.control < 0) return;
  const std::size_t index = static_cast<std::size_t>(drag_.control);
  const ControlSpec& spec = Controls()[index];
  if (fine != drag_.fine) {
    // Shift pressed or let go: go on from here at the other speed.
    drag_.anchorY = y;
    drag_.anchorPosition = PositionOf(spec, model_.Value(index));
    drag_.fine = fine;
  }
  const double pixels = kDragPixels * state_.layout.scale * (fine ? kFineFactor : 1.0);
  const double before = model_.Value(index);
  // Measuring from the anchor instead of the last value keeps quantizing from swallowing small
  // moves. Upward travel raises the value: at scale 1, 50 pixels up add 50 / 200 = 0.25 of the
  // range, or 0.025 with Shift.
  SetByPerson(index, ValueAt(spec, drag_.anchorPosition + (drag_.anchorY - y) / pixels));
  // A press that dragged is no first half of a double-click.
  if (model_.Value(index) != before) lastClickControl_ = -1;
}

void SoundEditor::Release(unsigned button) {
  if (button != 1) return;
  drag_.control = -1;
  // The audition ends wherever the pointer is let go, since only the flag is tested and not the
  // position.
  if (state_.auditioning) {
    state_.auditioning = false;
    if (audition_) audition_(false);
  }
}

// Commit leaves the text in place for the caller to use. Escape resets the edit and still returns
// Edited. Only printable ASCII is added, so removing one char on BackSpace removes one whole
// character.
TypedKey TypeInto(TextEdit& edit, const KeyInput& input, std::size_t longest) {
  const unsigned long key = input.keysym;
  if (key == XK_Return || key == XK_KP_Enter) return TypedKey::Commit;
  if (key == XK_Escape) {
    edit = {};
  } else if (key == XK_BackSpace) {
    if (!edit.text.empty()) edit.text.pop_back();
  } else if (input.character >= 0x20 && input.character < 0x7f && edit.text.size() < longest) {
    edit.text += input.character;
  }
  return TypedKey::Edited;
}

void SoundEditor::Key(const KeyInput& input) {
  const unsigned long key = input.keysym;
  const bool printable = input.character >= 0x20 && input.character < 0x7f;
  // An active edit takes all keys, so arrows and Home do not move the focused control while text
  // is typed.
  if (state_.edit.active) {
    if (TypeInto(state_.edit, input, kLongestEdit) == TypedKey::Commit) CommitEdit();
    return;
  }
  if (key == XK_Escape) {
    state_.menuOpen = false;
    return;
  }
  if (state_.focus < 0) return;
  const std::size_t index = static_cast<std::size_t>(state_.focus);
  const ControlSpec& spec = Controls()[index];
  const double value = model_.Value(index);
  switch (key) {
    case XK_Up:
    case XK_Right: SetByPerson(index, StepValue(spec, value, 1, input.shift)); return;
    case XK_Down:
    case XK_Left: SetByPerson(index, StepValue(spec, value, -1, input.shift)); return;
    case XK_Page_Up: SetByPerson(index, StepValue(spec, value, 10, false)); return;
    case XK_Page_Down: SetByPerson(index, StepValue(spec, value, -10, false)); return;
    case XK_Home: SetByPerson(index, spec.minimum); return;
    case XK_End: SetByPerson(index, spec.maximum); return;
    case XK_Return:
    // Enter opens an empty edit, while a printable key further down opens one that already holds
    // that character.
    case XK_KP_Enter: state_.edit = {true, state_.focus, ""}; return;
    default: break;
  }
  if (printable) state_.edit = {true, state_.focus, std::string(1, input.character)};
}

void SoundEditor::CommitEdit() {
  // The copy is needed because the next line clears the edit before its text and control are used.
  const TextEdit edit = state_.edit;
  state_.edit = {};
  if (edit.control < 0) {
    if (const auto error = presets_.Save(edit.text, model_.ParameterValues())) {
      state_.status = *error;
    } else {
      state_.presetName = edit.text;
      state_.status = "Saved \"" + edit.text + "\" in " + presets_.UserFolder();
    }
    return;
  }
  const ControlSpec& spec = Controls()[static_cast<std::size_t>(edit.control)];
  if (const auto value = ParseValue(spec, edit.text)) {
    SetByPerson(static_cast<std::size_t>(edit.control), *value);
    state_.status.clear();
  } else {
    state_.status = "\"" + edit.text + "\" is not a value for " + spec.label;
  }
}

void SoundEditor::ApplyPreset(std::size_t entry) {
  const PresetEntry& preset = presets_.Entries()[entry];
  // A preset that did not read holds only defaults, so its error is shown and the sound stays as
  // it is.
  if (!preset.error.empty()) {
    state_.status = preset.error;
    return;
  }
  // Every control is written, so that the host records the whole preset.
  for (const ControlSpec& control : Controls()) {
    // The output level is not part of a preset and keeps its present value.
    if (control.kind == ControlKind::OutputLevel) continue;
    model_.Set(control, static_cast<double>(preset.values[control.parameter]), ChangeSource::Person, true);
  }
  state_.presetName = preset.name;
  state_.status.clear();
}

}  // namespace tobrin::ui
