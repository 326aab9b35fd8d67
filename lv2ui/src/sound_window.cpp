#include "lv2ui/sound_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>

namespace tobrin::ui {

namespace {

constexpr Time kDoubleClickMs = 400;
constexpr double kDragPixels = 200.0;  // a full turn of a knob, at scale 1
constexpr double kFineFactor = 10.0;   // Shift drags this much finer
constexpr std::size_t kLongestEdit = 40;
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            StructureNotifyMask | FocusChangeMask;

}  // namespace

std::unique_ptr<SoundWindow> SoundWindow::Open(const WindowOptions& options, WindowHost host, std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    error = "cannot open the X display";
    return nullptr;
  }
  return std::unique_ptr<SoundWindow>(new SoundWindow(display, options, std::move(host)));
}

SoundWindow::SoundWindow(Display* display, const WindowOptions& options, WindowHost host)
    : display_(display),
      host_(std::move(host)),
      width_(static_cast<int>(std::lround(kBaseWidth * std::max(options.scale, 1.0)))),
      height_(static_cast<int>(std::lround(kBaseHeight * std::max(options.scale, 1.0)))),
      scale_(std::max(options.scale, 1.0)),
      presets_(options.shippedPresets, options.userPresets) {
  const Window parent = options.parent != 0 ? options.parent : DefaultRootWindow(display_);
  XSetWindowAttributes attributes{};
  attributes.event_mask = kEventMask;
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  window_ = XCreateWindow(display_, parent, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  XStoreName(display_, window_, "Tobrin");
  XWindowAttributes shown{};
  XGetWindowAttributes(display_, window_, &shown);
  surface_ = cairo_xlib_surface_create(display_, window_, shown.visual, width_, height_);
  XMapRaised(display_, window_);
  XFlush(display_);

  model_.Listen([this](const ControlSpec& control, double value, ChangeSource source) {
    if (control.kind != ControlKind::OutputLevel) soundChanged_ = true;
    dirty_ = true;
    if (source == ChangeSource::Person && host_.writeControl) host_.writeControl(control.port, static_cast<float>(value));
  });
  state_.model = &model_;
  state_.presets = &presets_;
  state_.layout = LayOut(width_, height_, FittedScale());
  if (host_.requestSize) host_.requestSize(width_, height_);
}

SoundWindow::~SoundWindow() {
  // The host may have destroyed its window, and ours with it, already.
  const bool gone = WindowGone();
  if (frame_ != nullptr) cairo_surface_destroy(frame_);
  cairo_surface_destroy(surface_);
  if (!gone) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

bool SoundWindow::WindowGone() {
  XSync(display_, False);
  while (!destroyed_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    HandleEvent(event);
  }
  return destroyed_;
}

double SoundWindow::FittedScale() const {
  const double room = std::min(width_ / double(kBaseWidth), height_ / double(kBaseHeight));
  return std::max(1.0, std::min(scale_, room));
}

void SoundWindow::PortValue(uint32_t port, float value) {
  if (const ControlSpec* control = ControlForPort(port)) model_.Set(*control, value, ChangeSource::Host);
}

int SoundWindow::Idle() {
  while (!destroyed_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    HandleEvent(event);
  }
  if (destroyed_) return 0;
  if (soundChanged_) {
    picture_ = std::make_shared<const SoundPicture>(RenderPicture(model_.ParameterValues()));
    soundChanged_ = false;
    dirty_ = true;
  }
  // Drawing into a window the host has just destroyed would be an X error.
  if (dirty_ && !WindowGone()) Redraw();
  return 0;
}

void SoundWindow::Resize(int width, int height) {
  if (destroyed_) return;
  XResizeWindow(display_, window_, static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)));
  XFlush(display_);
}

void SoundWindow::Redraw() {
  state_.picture = picture_.get();
  // Drawn in memory, then copied to the window in one paint: no flicker,
  // and text never meets the X surface, whose glyph caches would hold the
  // display connection past its closing.
  if (frame_ == nullptr || cairo_image_surface_get_width(frame_) != width_ ||
      cairo_image_surface_get_height(frame_) != height_) {
    if (frame_ != nullptr) cairo_surface_destroy(frame_);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  }
  cairo_t* canvas = cairo_create(frame_);
  DrawSoundWindow(canvas, state_);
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

void SoundWindow::HandleEvent(XEvent& event) {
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
        state_.layout = LayOut(width_, height_, FittedScale());
        dirty_ = true;
      }
      break;
    case ButtonPress: OnButtonPress(event); break;
    case ButtonRelease: OnButtonRelease(event); break;
    case MotionNotify: OnMotion(event); break;
    case KeyPress: OnKey(event); break;
    default: break;
  }
}

void SoundWindow::SetByPerson(std::size_t control, double value) {
  model_.Set(Controls()[control], value, ChangeSource::Person);
}

void SoundWindow::OnButtonPress(const XEvent& any) {
  const XButtonEvent& event = any.xbutton;
  const double x = event.x, y = event.y;
  const bool fine = (event.state & ShiftMask) != 0;
  const int control = ControlAt(state_.layout, x, y);
  if (event.button == Button4 || event.button == Button5) {
    if (control >= 0) {
      const std::size_t index = static_cast<std::size_t>(control);
      SetByPerson(index, StepValue(Controls()[index], model_.Value(index), event.button == Button4 ? 1 : -1, fine));
    }
    return;
  }
  if (event.button != Button1) return;
  if (control < 0) lastClickControl_ = -1;
  XSetInputFocus(display_, window_, RevertToParent, event.time);
  dirty_ = true;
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
    const bool onTarget = state_.edit.control >= 0 ? control == state_.edit.control : state_.layout.status.Contains(x, y);
    if (onTarget) return;
    CommitEdit();
  }
  if (state_.layout.presetButton.Contains(x, y)) {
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
    if (host_.audition) host_.audition(true);
    return;
  }
  if (control < 0) {
    state_.focus = -1;
    return;
  }
  const std::size_t index = static_cast<std::size_t>(control);
  const ControlSpec& spec = Controls()[index];
  const bool doubleClick = control == lastClickControl_ && event.time - lastClickTime_ < kDoubleClickMs;
  lastClickControl_ = doubleClick ? -1 : control;
  lastClickTime_ = event.time;
  state_.focus = control;
  if (doubleClick) {
    SetByPerson(index, spec.defaultValue);
    return;
  }
  if (spec.kind == ControlKind::Selector) {
    const double value = model_.Value(index);
    SetByPerson(index, value >= spec.maximum ? spec.minimum : value + 1);
    return;
  }
  drag_ = {control, y, PositionOf(spec, model_.Value(index)), fine};
}

void SoundWindow::OnMotion(const XEvent& any) {
  const XMotionEvent& event = any.xmotion;
  if (drag_.control < 0) return;
  const std::size_t index = static_cast<std::size_t>(drag_.control);
  const ControlSpec& spec = Controls()[index];
  const bool fine = (event.state & ShiftMask) != 0;
  if (fine != drag_.fine) {
    // Shift pressed or let go: go on from here at the other speed.
    drag_.anchorY = event.y;
    drag_.anchorPosition = PositionOf(spec, model_.Value(index));
    drag_.fine = fine;
  }
  const double pixels = kDragPixels * state_.layout.scale * (fine ? kFineFactor : 1.0);
  const double before = model_.Value(index);
  SetByPerson(index, ValueAt(spec, drag_.anchorPosition + (drag_.anchorY - event.y) / pixels));
  // A press that dragged is no first half of a double-click.
  if (model_.Value(index) != before) lastClickControl_ = -1;
}

void SoundWindow::OnButtonRelease(const XEvent& any) {
  const XButtonEvent& event = any.xbutton;
  if (event.button != Button1) return;
  drag_.control = -1;
  if (state_.auditioning) {
    state_.auditioning = false;
    dirty_ = true;
    if (host_.audition) host_.audition(false);
  }
}

void SoundWindow::OnKey(XEvent& any) {
  XKeyEvent& event = any.xkey;
  char text[8] = {};
  KeySym key = NoSymbol;
  const int length = XLookupString(&event, text, sizeof text - 1, &key, nullptr);
  const bool printable = length == 1 && text[0] >= 0x20 && text[0] < 0x7f;
  const bool fine = (event.state & ShiftMask) != 0;
  dirty_ = true;
  if (state_.edit.active) {
    if (key == XK_Return || key == XK_KP_Enter) {
      CommitEdit();
    } else if (key == XK_Escape) {
      state_.edit = {};
    } else if (key == XK_BackSpace) {
      if (!state_.edit.text.empty()) state_.edit.text.pop_back();
    } else if (printable && state_.edit.text.size() < kLongestEdit) {
      state_.edit.text += text[0];
    }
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
    case XK_Right: SetByPerson(index, StepValue(spec, value, 1, fine)); return;
    case XK_Down:
    case XK_Left: SetByPerson(index, StepValue(spec, value, -1, fine)); return;
    case XK_Page_Up: SetByPerson(index, StepValue(spec, value, 10, false)); return;
    case XK_Page_Down: SetByPerson(index, StepValue(spec, value, -10, false)); return;
    case XK_Home: SetByPerson(index, spec.minimum); return;
    case XK_End: SetByPerson(index, spec.maximum); return;
    case XK_Return:
    case XK_KP_Enter: state_.edit = {true, state_.focus, ""}; return;
    default: break;
  }
  if (printable) state_.edit = {true, state_.focus, std::string(1, text[0])};
}

void SoundWindow::CommitEdit() {
  const TextEdit edit = state_.edit;
  state_.edit = {};
  dirty_ = true;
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

void SoundWindow::ApplyPreset(std::size_t entry) {
  const PresetEntry& preset = presets_.Entries()[entry];
  dirty_ = true;
  if (!preset.error.empty()) {
    state_.status = preset.error;
    return;
  }
  // Every control is written, so that the host records the whole preset.
  for (const ControlSpec& control : Controls()) {
    if (control.kind == ControlKind::OutputLevel) continue;
    model_.Set(control, static_cast<double>(preset.values[control.parameter]), ChangeSource::Person, true);
  }
  state_.presetName = preset.name;
  state_.status.clear();
}

}  // namespace tobrin::ui
