// What a person does to the sound controls, the picture's preset menu and
// the audition pad, in the single-sound window and in the kit window alike:
// presses, drags, the wheel, double-clicks, keys and typed values, read in
// the sound area's own coordinates. It changes the model (as the person's
// changes) and the view state; the window draws.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "lv2ui/preset_library.h"
#include "lv2ui/sound_model.h"
#include "lv2ui/sound_view.h"

namespace tobrin::ui {

struct PointerInput {
  double x = 0, y = 0;       // in the sound area's pixels
  unsigned button = 0;       // 1 left, 4 and 5 the wheel
  bool shift = false;
  unsigned long time = 0;    // ms, the X server's clock
};

struct KeyInput {
  unsigned long keysym = 0;  // X's key symbol
  char character = 0;        // the printable character it types, or 0
  bool shift = false;
};

// A key typed into a text field being edited: Return or Enter asks for
// the edit to be committed (Commit, the edit untouched), Escape drops it,
// BackSpace drops its last character, and a printable character is added
// while the text is shorter than `longest`.
enum class TypedKey { Edited, Commit };
TypedKey TypeInto(TextEdit& edit, const KeyInput& input, std::size_t longest);

class SoundEditor {
 public:
  // `audition(true)` on a press of the audition pad, `(false)` on its release.
  SoundEditor(SoundModel& model, PresetLibrary& presets, ViewState& state, std::function<void(bool on)> audition);

  void Press(const PointerInput& input);
  void Motion(double y, bool shift);
  void Release(unsigned button);
  void Key(const KeyInput& input);
  // Ends what is being typed as if Return were pressed.
  void CommitEdit();

 private:
  void SetByPerson(std::size_t control, double value);
  void ApplyPreset(std::size_t entry);

  SoundModel& model_;
  PresetLibrary& presets_;
  ViewState& state_;
  std::function<void(bool on)> audition_;
  // A drag in progress on a control.
  struct Drag {
    int control = -1;
    double anchorY = 0;
    double anchorPosition = 0;
    bool fine = false;
  } drag_;
  int lastClickControl_ = -1;
  unsigned long lastClickTime_ = 0;
};

}  // namespace tobrin::ui
