#include "lv2ui/sound_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>

namespace tobrin::ui {

namespace {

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
      presets_(options.shippedPresets, options.userPresets),
      editor_(model_, presets_, state_, [this](bool on) {
        if (host_.audition) host_.audition(on);
      }) {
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

void SoundWindow::OnButtonPress(const XEvent& any) {
  const XButtonEvent& event = any.xbutton;
  if (event.button == Button1) {
    XSetInputFocus(display_, window_, RevertToParent, event.time);
    dirty_ = true;
  }
  editor_.Press({static_cast<double>(event.x), static_cast<double>(event.y), event.button, (event.state & ShiftMask) != 0,
                 event.time});
}

void SoundWindow::OnMotion(const XEvent& any) {
  editor_.Motion(any.xmotion.y, (any.xmotion.state & ShiftMask) != 0);
}

void SoundWindow::OnButtonRelease(const XEvent& any) {
  if (any.xbutton.button != Button1) return;
  if (state_.auditioning) dirty_ = true;
  editor_.Release(1);
}

void SoundWindow::OnKey(XEvent& any) {
  XKeyEvent& event = any.xkey;
  char text[8] = {};
  KeySym key = NoSymbol;
  const int length = XLookupString(&event, text, sizeof text - 1, &key, nullptr);
  dirty_ = true;
  editor_.Key({key, length == 1 ? text[0] : '\0', (event.state & ShiftMask) != 0});
}

}  // namespace tobrin::ui
