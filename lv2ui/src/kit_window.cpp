/*
 * Runs the kit window: it joins the X11 canvas, the kit model, the sound model of the selected pad
 * and the editor for its controls. Plugin events enter through Notify and come back as kit changes
 * to the listener set in the constructor, while clicks and keys enter through CanvasInput. Notes
 * and file requests go out at once through host_.send, but edits just mark the kit text as due,
 * and Idle sends it. Idle must be called regularly, since it also reads window events, puts out
 * pad lights, renders the sound picture and redraws.
 */
#include "lv2ui/kit_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include "document/decimal_number.h"
#include "document/kit_file.h"
#include "lv2ui/kit_text.h"

namespace tobrin::ui {

namespace {

constexpr uint8_t kAuditionVelocity = 64;  // the machine's nominal volume, as the picture plays
// How long a pad's light stays on after a strike is reported.
constexpr std::chrono::milliseconds kLightTime{200};
constexpr std::size_t kLongestEdit = 64;

// The number of hundredths `text` writes (at most two decimals), with an
// optional `unit` after it ("-2.5 dB"); nothing for any other text.
std::optional<int> Hundredths(std::string text, const std::string& unit) {
  // Trims the end alone, once before the unit and once after it: "-2.5 dB " loses its space, then
  // "dB", then the space before it, leaving "-2.5", which reads as -250.
  const auto trim = [&] {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  };
  trim();
  if (!unit.empty() && text.size() >= unit.size() && text.compare(text.size() - unit.size(), unit.size(), unit) == 0) {
    text.resize(text.size() - unit.size());
    trim();
  }
  const auto value = tobrin::document::ParseDecimal(text, 2, true, 100000);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

// The canvas is the step that can fail, so it is opened first; on failure the result is null and
// `error` is passed on from the canvas.
std::unique_ptr<KitWindow> KitWindow::Open(const KitWindowOptions& options, const LV2_URID_Map& map, KitWindowHost host,
                                           std::string& error) {
  auto canvas = X11CanvasWindow::Open(options.parent, {kKitBaseWidth, kKitBaseHeight, options.scale}, "Tobrin Kit", error);
  if (!canvas) return nullptr;
  return std::unique_ptr<KitWindow>(new KitWindow(std::move(canvas), options, map, std::move(host)));
}

KitWindow::KitWindow(std::unique_ptr<X11CanvasWindow> canvas, const KitWindowOptions& options, const LV2_URID_Map& map,
                     KitWindowHost host)
    : canvas_(std::move(canvas)),
      host_(std::move(host)),
      kit_(map),
      kits_(options.shippedKits, options.userKits),
      presets_(options.shippedPresets, options.userPresets),
      editor_(sound_, presets_, state_.sound, [this](bool on) {
        if (state_.selected < 0) return;
        const auto message = kit_.AuditionMessage(static_cast<std::size_t>(state_.selected), on, kAuditionVelocity);
        if (!message.empty() && host_.send) host_.send(message);
      }) {
  // Each kit change lands here, whether it came from the plugin or from this window, and asks for
  // a redraw.
  kit_.Listen([this](KitModel::Change change) {
    canvas_->Invalidate();
    switch (change) {
      case KitModel::Change::Kit: {
        // The same pad stays selected while the kit has it; what is being
        // typed into its fields stays.
        const int count = static_cast<int>(kit_.Pads().size());
        // Keeps the selection within the kit. With 8 pads a selection of 10 becomes 7, and none
        // (-1) becomes 0; an empty kit gives -1.
        const int pad = count == 0 ? -1 : std::min(std::max(state_.selected, 0), count - 1);
        // Select would drop a half-typed field, so an unchanged selection reloads just the sound
        // values.
        if (pad != state_.selected) {
          Select(pad);
        } else {
          LoadSound();
        }
        break;
      }
      // Just a mark: a drag can make many edits between two idle calls.
      case KitModel::Change::Edit: textDue_ = true; break;
      case KitModel::Change::Activity: {
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t p = 0; p < kGridPads; ++p)
          if ((kit_.Struck() >> p) & 1u) lightUntil_[p] = now + kLightTime;
        // The mask drops bits beyond the grid, which have no light and no end time; for a grid of
        // 4 it would be 15. The shift needs a grid of fewer than 32 pads.
        state_.lit |= kit_.Struck() & ((1u << kGridPads) - 1);
        break;
      }
      case KitModel::Change::Failure: break;
    }
  });
  sound_.Listen([this](const ControlSpec& control, double, ChangeSource source) {
    // The output level is not one of the pad's sound values, so it changes neither the kit nor the
    // picture.
    if (control.kind == ControlKind::OutputLevel) return;
    soundChanged_ = true;
    canvas_->Invalidate();
    // Only a person's change is written to the pad. Without this test, loading a pad would store
    // half-loaded sounds back into it and send them out as edits.
    if (source == ChangeSource::Person && !loading_ && state_.selected >= 0)
      kit_.SetPadSound(static_cast<std::size_t>(state_.selected), sound_.ParameterValues());
  });
  state_.kit = &kit_;
  state_.kits = &kits_;
  state_.sound.model = &sound_;
  state_.sound.presets = &presets_;
  state_.sound.title = "Sound";
  // Comes after the listeners and state are set up, so that a call from the canvas finds them
  // filled in.
  canvas_->Attach(*this);
  if (host_.requestSize) host_.requestSize(canvas_->Width(), canvas_->Height());
}

// The window closes first: events read while closing still reach the
// models and editor.
KitWindow::~KitWindow() { canvas_->Close(); }

// The sound layout is held twice, for the kit view and for the editor's own state, and both have
// to be renewed together or clicks would miss what is drawn.
void KitWindow::LayOutCanvas(int width, int height, double scale) {
  state_.layout = LayOutKit(width, height, scale);
  state_.sound.layout = state_.layout.sound;
}

void KitWindow::Notify(const LV2_Atom* atom, uint32_t size) { kit_.Receive(atom, size); }

// Takes -1 for no pad, otherwise an index within the kit: LoadSound reads that pad without
// checking. Any field edit is dropped, as it was meant for the pad selected before.
void KitWindow::Select(int pad) {
  state_.selected = pad;
  state_.edit = {};
  state_.sound.presetName.clear();
  LoadSound();
}

void KitWindow::LoadSound() {
  if (state_.selected < 0) return;
  const KitPadInfo& info = kit_.Pads()[static_cast<std::size_t>(state_.selected)];
  // The pad's values as the plugin plays them: no edit goes back.
  loading_ = true;
  for (const ControlSpec& control : Controls())
    if (control.kind != ControlKind::OutputLevel)
      sound_.Set(control, static_cast<double>(info.values[control.parameter]), ChangeSource::Host);
  loading_ = false;
}

// A light stays on until the first idle call at or after its end time. A new strike moves that
// time on, so quick strikes keep it lit without a gap.
void KitWindow::UpdateLights() {
  if (state_.lit == 0) return;
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t p = 0; p < kGridPads; ++p) {
    if (((state_.lit >> p) & 1u) && now >= lightUntil_[p]) {
      state_.lit &= ~(1u << p);
      canvas_->Invalidate();
    }
  }
}

// The order matters: window events first, so that edits they make are sent in the same call, and
// the redraw last, so that it shows the new lights and picture.
int KitWindow::Idle() {
  if (!canvas_->Pump()) return 0;
  if (textDue_) {
    // One text per idle call however many edits a drag made since.
    textDue_ = false;
    kit_.TextSent();
    if (host_.send) host_.send(kit_.KitTextMessage(kit_.Text()));
  }
  UpdateLights();
  // Rendered once for all changes since the last call, and skipped when the sound stayed the same.
  if (soundChanged_) {
    picture_ = std::make_shared<const SoundPicture>(RenderPicture(sound_.ParameterValues()));
    soundChanged_ = false;
    canvas_->Invalidate();
  }
  canvas_->RedrawIfDirty();
  return 0;
}

void KitWindow::Resize(int width, int height) { canvas_->Resize(width, height); }

void KitWindow::DrawCanvas(cairo_t* canvas) {
  // The view holds a plain pointer, and Idle may have replaced the picture since the last draw, so
  // it is set anew each time. drawn_ then keeps that picture alive until the next draw.
  state_.sound.picture = picture_.get();
  DrawKitWindow(canvas, state_);
  drawn_ = picture_;
}

void KitWindow::CanvasInput(XEvent& event) {
  switch (event.type) {
    case ButtonPress: OnButtonPress(event); break;
    case ButtonRelease: OnButtonRelease(event); break;
    case MotionNotify:
      // Motion is passed on wherever the pointer is, so a drag begun in the sound area goes on
      // above it, where y turns negative.
      editor_.Motion(event.xmotion.y - state_.layout.soundTop, (event.xmotion.state & ShiftMask) != 0);
      break;
    case KeyPress: OnKey(event); break;
    default: break;
  }
}

// The order of the tests decides who gets a left click: the open menu, a running edit, the
// buttons, the pads, the fields, and last the sound area. Other buttons skip all of that and go
// straight to the sound area.
void KitWindow::OnButtonPress(const XEvent& any) {
  const XButtonEvent& event = any.xbutton;
  const double x = event.x, y = event.y;
  const KitLayout& layout = state_.layout;
  if (event.button == Button1) {
    canvas_->TakeFocus(event.time);
    canvas_->Invalidate();
    // Any left click closes the menu. One that hits no row still acts on what lies below it.
    if (state_.menuOpen) {
      state_.menuOpen = false;
      const auto& entries = kits_.Entries();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (KitMenuItem(layout, i, entries.size()).Contains(x, y)) {
          if (host_.send) host_.send(kit_.KitFileMessage(entries[i].path));
          state_.status = "Loading " + entries[i].name + "\xE2\x80\xA6";
          return;
        }
      }
      // Without this return the test further down would open the menu again at once.
      if (layout.kitButton.Contains(x, y)) return;
    }
    if (state_.edit.active) {
      // A click inside the field being edited leaves the edit as it is; a click elsewhere commits
      // it and is then handled as usual.
      const bool onTarget = state_.edit.control >= 0 ? FieldAt(layout, x, y) == state_.edit.control : layout.status.Contains(x, y);
      if (onTarget) return;
      CommitEdit();
    }
    if (layout.kitButton.Contains(x, y)) {
      // Read anew at each opening, so kits saved since then are listed.
      kits_.Reload();
      state_.menuOpen = true;
      return;
    }
    if (layout.saveButton.Contains(x, y)) {
      // Control -1 marks the kit's name, with the current name as the starting text.
      state_.edit = {true, -1, kit_.Name()};
      return;
    }
    const int pad = PadAt(layout, x, y);
    if (pad >= 0 && static_cast<std::size_t>(pad) < kit_.Pads().size()) {
      if (pad != state_.selected) {
        // A value typed into the sound's controls belongs to the pad it was typed for.
        if (state_.sound.edit.active) editor_.CommitEdit();
        Select(pad);
      }
      // Remembered so that OnButtonRelease ends the note of this same pad.
      state_.pressed = pad;
      const auto message = kit_.AuditionMessage(static_cast<std::size_t>(pad), true, kAuditionVelocity);
      if (host_.send) host_.send(message);
      return;
    }
    const int field = FieldAt(layout, x, y);
    if (field >= 0 && state_.selected >= 0) {
      const KitPadInfo& info = kit_.Pads()[static_cast<std::size_t>(state_.selected)];
      // The shown text is cut down to what CommitEdit can read back: "C1 (36)" style notes lose
      // their number, levels their unit, "C" becomes "0" and a missing choke group an empty text.
      std::string text = FieldText(info, field);
      if (field == kNoteField) text = tobrin::document::NoteName(info.note);
      if (field == kLevelField) text = text.substr(0, text.find(' '));
      if (field == kChokeField && info.choke.empty()) text.clear();
      if (field == kPanField && text == "C") text = "0";
      state_.edit = {true, field, text};
      return;
    }
  }
  if (y >= layout.soundTop)
    editor_.Press({x, y - layout.soundTop, event.button, (event.state & ShiftMask) != 0, event.time});
}

void KitWindow::OnButtonRelease(const XEvent& any) {
  if (any.xbutton.button != Button1) return;
  // Goes by the pad that was pressed, not by where the pointer is now, so leaving the pad with the
  // button held does not leave its note on.
  if (state_.pressed >= 0) {
    const auto message = kit_.AuditionMessage(static_cast<std::size_t>(state_.pressed), false, 0);
    if (!message.empty() && host_.send) host_.send(message);
    state_.pressed = -1;
    canvas_->Invalidate();
  }
  if (state_.sound.auditioning) canvas_->Invalidate();
  editor_.Release(1);
}

// A running kit edit takes every key, Escape included. Otherwise Escape closes the open menu
// first, and the remaining keys go to the sound editor.
void KitWindow::OnKey(XEvent& any) {
  XKeyEvent& event = any.xkey;
  char text[8] = {};
  KeySym key = NoSymbol;
  const int length = XLookupString(&event, text, sizeof text - 1, &key, nullptr);
  // Keys that give no text, such as the arrows, or more than one byte are passed on by key symbol
  // alone.
  const char character = length == 1 ? text[0] : '\0';
  canvas_->Invalidate();
  const KeyInput input{key, character, (event.state & ShiftMask) != 0};
  if (state_.edit.active) {
    if (TypeInto(state_.edit, input, kLongestEdit) == TypedKey::Commit) CommitEdit();
    return;
  }
  if (key == XK_Escape && state_.menuOpen) {
    state_.menuOpen = false;
    return;
  }
  editor_.Key(input);
}

void KitWindow::CommitEdit() {
  // Copied and cleared first, so the edit ends whether or not its value is accepted; a refused
  // text is reported in the status line.
  const TextEdit edit = state_.edit;
  state_.edit = {};
  canvas_->Invalidate();
  if (edit.control < 0) {
    const KitLibrary::Saved saved = kits_.Save(edit.text, KitText(kit_.Pads(), "Saved from the Tobrin Kit window"));
    state_.status = saved.error.empty() ? "Saved kit \"" + edit.text + "\" as " + saved.path : saved.error;
    return;
  }
  if (state_.selected < 0) return;
  const auto pad = static_cast<std::size_t>(state_.selected);
  // Empty means the value was taken. Text that can't be read gets its message here, while the
  // setters return their own for values they refuse.
  std::optional<std::string> error;
  switch (edit.control) {
    case kNoteField: {
      const auto note = tobrin::document::ParseNote(edit.text);
      error = note ? kit_.SetPadNote(pad, *note) : "\"" + edit.text + "\" is no note: 0..127 or a name such as C1, Gb1";
      break;
    }
    case kLevelField: {
      // Parsed straight to hundredths, so "-2.5 dB" goes to the kit as -250 without passing
      // through a float.
      const auto level = Hundredths(edit.text, "dB");
      error = level ? kit_.SetPadLevel(pad, *level) : "\"" + edit.text + "\" is no level: dB with up to two decimals";
      break;
    }
    case kPanField: {
      const auto pan = Hundredths(edit.text, "");
      error = pan ? kit_.SetPadPan(pad, *pan) : "\"" + edit.text + "\" is no pan: -1 to 1 with up to two decimals";
      break;
    }
    // "none" is what FieldText shows for a pad without a choke group, so typing it clears the
    // group, as an empty text does.
    case kChokeField: error = kit_.SetPadChoke(pad, edit.text == "none" ? std::string() : edit.text); break;
    default: break;
  }
  // Success clears the line, so an earlier error does not stay next to an accepted value.
  state_.status = error ? *error : std::string();
}

}  // namespace tobrin::ui
