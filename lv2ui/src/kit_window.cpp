#include "lv2ui/kit_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>

#include "document/decimal_number.h"
#include "document/kit_file.h"
#include "lv2ui/kit_text.h"

namespace tobrin::ui {

namespace {

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            StructureNotifyMask | FocusChangeMask;
constexpr uint8_t kAuditionVelocity = 64;  // the machine's nominal volume, as the picture plays
// How long a pad's light stays on after a strike is reported.
constexpr std::chrono::milliseconds kLightTime{200};
constexpr std::size_t kLongestEdit = 64;

// The number of hundredths `text` writes (at most two decimals), with an
// optional `unit` after it ("-2.5 dB"); nothing for any other text.
std::optional<int> Hundredths(std::string text, const std::string& unit) {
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

std::unique_ptr<KitWindow> KitWindow::Open(const KitWindowOptions& options, const LV2_URID_Map& map, KitWindowHost host,
                                           std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    error = "cannot open the X display";
    return nullptr;
  }
  return std::unique_ptr<KitWindow>(new KitWindow(display, options, map, std::move(host)));
}

KitWindow::KitWindow(Display* display, const KitWindowOptions& options, const LV2_URID_Map& map, KitWindowHost host)
    : display_(display),
      host_(std::move(host)),
      width_(static_cast<int>(std::lround(kKitBaseWidth * std::max(options.scale, 1.0)))),
      height_(static_cast<int>(std::lround(kKitBaseHeight * std::max(options.scale, 1.0)))),
      scale_(std::max(options.scale, 1.0)),
      kit_(map),
      kits_(options.shippedKits, options.userKits),
      presets_(options.shippedPresets, options.userPresets),
      editor_(sound_, presets_, state_.sound, [this](bool on) {
        if (state_.selected < 0) return;
        const auto message = kit_.AuditionMessage(static_cast<std::size_t>(state_.selected), on, kAuditionVelocity);
        if (!message.empty() && host_.send) host_.send(message);
      }) {
  const Window parent = options.parent != 0 ? options.parent : DefaultRootWindow(display_);
  XSetWindowAttributes attributes{};
  attributes.event_mask = kEventMask;
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  window_ = XCreateWindow(display_, parent, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  XStoreName(display_, window_, "Tobrin Kit");
  XWindowAttributes shown{};
  XGetWindowAttributes(display_, window_, &shown);
  surface_ = cairo_xlib_surface_create(display_, window_, shown.visual, width_, height_);
  XMapRaised(display_, window_);
  XFlush(display_);

  kit_.Listen([this](KitModel::Change change) {
    dirty_ = true;
    switch (change) {
      case KitModel::Change::Kit: {
        // The same pad stays selected while the kit has it; what is being
        // typed into its fields stays.
        const int count = static_cast<int>(kit_.Pads().size());
        const int pad = count == 0 ? -1 : std::min(std::max(state_.selected, 0), count - 1);
        if (pad != state_.selected) {
          Select(pad);
        } else {
          LoadSound();
        }
        break;
      }
      case KitModel::Change::Edit: textDue_ = true; break;
      case KitModel::Change::Activity: {
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t p = 0; p < kGridPads; ++p)
          if ((kit_.Struck() >> p) & 1u) lightUntil_[p] = now + kLightTime;
        state_.lit |= kit_.Struck() & ((1u << kGridPads) - 1);
        break;
      }
      case KitModel::Change::Failure: break;
    }
  });
  sound_.Listen([this](const ControlSpec& control, double, ChangeSource source) {
    if (control.kind == ControlKind::OutputLevel) return;
    soundChanged_ = true;
    dirty_ = true;
    if (source == ChangeSource::Person && !loading_ && state_.selected >= 0)
      kit_.SetPadSound(static_cast<std::size_t>(state_.selected), sound_.ParameterValues());
  });
  state_.kit = &kit_;
  state_.kits = &kits_;
  state_.sound.model = &sound_;
  state_.sound.presets = &presets_;
  state_.sound.title = "Sound";
  state_.layout = LayOutKit(width_, height_, FittedScale());
  state_.sound.layout = state_.layout.sound;
  if (host_.requestSize) host_.requestSize(width_, height_);
}

KitWindow::~KitWindow() {
  const bool gone = WindowGone();
  if (frame_ != nullptr) cairo_surface_destroy(frame_);
  cairo_surface_destroy(surface_);
  if (!gone) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

bool KitWindow::WindowGone() {
  XSync(display_, False);
  while (!destroyed_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    HandleEvent(event);
  }
  return destroyed_;
}

double KitWindow::FittedScale() const {
  const double room = std::min(width_ / double(kKitBaseWidth), height_ / double(kKitBaseHeight));
  return std::max(1.0, std::min(scale_, room));
}

void KitWindow::Notify(const LV2_Atom* atom, uint32_t size) { kit_.Receive(atom, size); }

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

void KitWindow::UpdateLights() {
  if (state_.lit == 0) return;
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t p = 0; p < kGridPads; ++p) {
    if (((state_.lit >> p) & 1u) && now >= lightUntil_[p]) {
      state_.lit &= ~(1u << p);
      dirty_ = true;
    }
  }
}

int KitWindow::Idle() {
  while (!destroyed_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    HandleEvent(event);
  }
  if (destroyed_) return 0;
  if (textDue_) {
    // One text per idle call however many edits a drag made since.
    textDue_ = false;
    kit_.TextSent();
    if (host_.send) host_.send(kit_.KitTextMessage(kit_.Text()));
  }
  UpdateLights();
  if (soundChanged_) {
    picture_ = std::make_shared<const SoundPicture>(RenderPicture(sound_.ParameterValues()));
    soundChanged_ = false;
    dirty_ = true;
  }
  if (dirty_ && !WindowGone()) Redraw();
  return 0;
}

void KitWindow::Resize(int width, int height) {
  if (destroyed_) return;
  XResizeWindow(display_, window_, static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)));
  XFlush(display_);
}

void KitWindow::Redraw() {
  state_.sound.picture = picture_.get();
  if (frame_ == nullptr || cairo_image_surface_get_width(frame_) != width_ ||
      cairo_image_surface_get_height(frame_) != height_) {
    if (frame_ != nullptr) cairo_surface_destroy(frame_);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  }
  cairo_t* canvas = cairo_create(frame_);
  DrawKitWindow(canvas, state_);
  cairo_destroy(canvas);
  cairo_t* cr = cairo_create(surface_);
  cairo_set_source_surface(cr, frame_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  XFlush(display_);
  drawn_ = picture_;
  dirty_ = false;
  ++redraws_;
}

void KitWindow::HandleEvent(XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window == window_) destroyed_ = true;
      break;
    case Expose:
      if (event.xexpose.count == 0) dirty_ = true;
      break;
    case ConfigureNotify:
      if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
        cairo_xlib_surface_set_size(surface_, width_, height_);
        state_.layout = LayOutKit(width_, height_, FittedScale());
        state_.sound.layout = state_.layout.sound;
        dirty_ = true;
      }
      break;
    case ButtonPress: OnButtonPress(event); break;
    case ButtonRelease: OnButtonRelease(event); break;
    case MotionNotify:
      editor_.Motion(event.xmotion.y - state_.layout.soundTop, (event.xmotion.state & ShiftMask) != 0);
      break;
    case KeyPress: OnKey(event); break;
    default: break;
  }
}

void KitWindow::OnButtonPress(const XEvent& any) {
  const XButtonEvent& event = any.xbutton;
  const double x = event.x, y = event.y;
  const KitLayout& layout = state_.layout;
  if (event.button == Button1) {
    XSetInputFocus(display_, window_, RevertToParent, event.time);
    dirty_ = true;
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
      if (layout.kitButton.Contains(x, y)) return;
    }
    if (state_.edit.active) {
      const bool onTarget = state_.edit.control >= 0 ? FieldAt(layout, x, y) == state_.edit.control : layout.status.Contains(x, y);
      if (onTarget) return;
      CommitEdit();
    }
    if (layout.kitButton.Contains(x, y)) {
      kits_.Reload();
      state_.menuOpen = true;
      return;
    }
    if (layout.saveButton.Contains(x, y)) {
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
      state_.pressed = pad;
      const auto message = kit_.AuditionMessage(static_cast<std::size_t>(pad), true, kAuditionVelocity);
      if (host_.send) host_.send(message);
      return;
    }
    const int field = FieldAt(layout, x, y);
    if (field >= 0 && state_.selected >= 0) {
      const KitPadInfo& info = kit_.Pads()[static_cast<std::size_t>(state_.selected)];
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
  if (state_.pressed >= 0) {
    const auto message = kit_.AuditionMessage(static_cast<std::size_t>(state_.pressed), false, 0);
    if (!message.empty() && host_.send) host_.send(message);
    state_.pressed = -1;
    dirty_ = true;
  }
  if (state_.sound.auditioning) dirty_ = true;
  editor_.Release(1);
}

void KitWindow::OnKey(XEvent& any) {
  XKeyEvent& event = any.xkey;
  char text[8] = {};
  KeySym key = NoSymbol;
  const int length = XLookupString(&event, text, sizeof text - 1, &key, nullptr);
  const char character = length == 1 ? text[0] : '\0';
  dirty_ = true;
  if (state_.edit.active) {
    if (key == XK_Return || key == XK_KP_Enter) {
      CommitEdit();
    } else if (key == XK_Escape) {
      state_.edit = {};
    } else if (key == XK_BackSpace) {
      if (!state_.edit.text.empty()) state_.edit.text.pop_back();
    } else if (character >= 0x20 && character < 0x7f && state_.edit.text.size() < kLongestEdit) {
      state_.edit.text += character;
    }
    return;
  }
  if (key == XK_Escape && state_.menuOpen) {
    state_.menuOpen = false;
    return;
  }
  editor_.Key({key, character, (event.state & ShiftMask) != 0});
}

void KitWindow::CommitEdit() {
  const TextEdit edit = state_.edit;
  state_.edit = {};
  dirty_ = true;
  if (edit.control < 0) {
    const KitLibrary::Saved saved = kits_.Save(edit.text, KitText(kit_.Pads(), "Saved from the Tobrin Kit window"));
    state_.status = saved.error.empty() ? "Saved kit \"" + edit.text + "\" as " + saved.path : saved.error;
    return;
  }
  if (state_.selected < 0) return;
  const auto pad = static_cast<std::size_t>(state_.selected);
  std::optional<std::string> error;
  switch (edit.control) {
    case kNoteField: {
      const auto note = tobrin::document::ParseNote(edit.text);
      error = note ? kit_.SetPadNote(pad, *note) : "\"" + edit.text + "\" is no note: 0..127 or a name such as C1, Gb1";
      break;
    }
    case kLevelField: {
      const auto level = Hundredths(edit.text, "dB");
      error = level ? kit_.SetPadLevel(pad, *level) : "\"" + edit.text + "\" is no level: dB with up to two decimals";
      break;
    }
    case kPanField: {
      const auto pan = Hundredths(edit.text, "");
      error = pan ? kit_.SetPadPan(pad, *pan) : "\"" + edit.text + "\" is no pan: -1 to 1 with up to two decimals";
      break;
    }
    case kChokeField: error = kit_.SetPadChoke(pad, edit.text == "none" ? std::string() : edit.text); break;
    default: break;
  }
  state_.status = error ? *error : std::string();
}

}  // namespace tobrin::ui
