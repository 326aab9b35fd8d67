/*
 * Runs one X window over its own display connection, inside the host's window or on the root. Pump
 * reads the queued events: input goes to the attached client, while size changes and exposures
 * mark the window dirty. RedrawIfDirty then has the client draw a frame in memory and copies it
 * over. Nothing is drawn and no input is passed on before Attach, and once the window is destroyed
 * Pump returns false.
 */
#include "lv2ui/x11_canvas_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>

namespace tobrin::ui {

namespace {

// StructureNotifyMask brings the ConfigureNotify and DestroyNotify events by which size changes
// and the window's end are noticed.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            StructureNotifyMask | FocusChangeMask;

// Rounds to the nearest pixel and takes scales below 1 as 1: 101 at 1.5 is 151.5, so 152.
int Scaled(int base, double scale) { return static_cast<int>(std::lround(base * std::max(scale, 1.0))); }

}  // namespace

std::unique_ptr<X11CanvasWindow> X11CanvasWindow::Open(unsigned long parent, CanvasGeometry geometry, const char* title,
                                                       std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    error = "cannot open the X display";
    return nullptr;
  }
  return std::unique_ptr<X11CanvasWindow>(new X11CanvasWindow(display, parent, geometry, title));
}

X11CanvasWindow::X11CanvasWindow(Display* display, unsigned long parent, CanvasGeometry geometry, const char* title)
    : display_(display),
      geometry_{geometry.baseWidth, geometry.baseHeight, std::max(geometry.scale, 1.0)},
      width_(Scaled(geometry.baseWidth, geometry.scale)),
      height_(Scaled(geometry.baseHeight, geometry.scale)) {
  const Window parentWindow = parent != 0 ? parent : DefaultRootWindow(display_);
  XSetWindowAttributes attributes{};
  attributes.event_mask = kEventMask;
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  window_ = XCreateWindow(display_, parentWindow, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  XStoreName(display_, window_, title);
  // The visual was copied from the parent, so it's read back here: cairo must draw with the one
  // the window really has.
  XWindowAttributes shown{};
  XGetWindowAttributes(display_, window_, &shown);
  surface_ = cairo_xlib_surface_create(display_, window_, shown.visual, width_, height_);
  XMapRaised(display_, window_);
  XFlush(display_);
}

// The owner may have called Close already, which leaves display_ null.
X11CanvasWindow::~X11CanvasWindow() {
  if (display_ != nullptr) Close();
}

void X11CanvasWindow::Close() {
  // The host may have destroyed its window, and ours with it, already.
  const bool gone = WindowGone();
  if (frame_ != nullptr) cairo_surface_destroy(frame_);
  // The surfaces use the display connection, so they go before it closes.
  cairo_surface_destroy(surface_);
  frame_ = surface_ = nullptr;
  if (!gone) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
  display_ = nullptr;
}

// Lays out at once, since a ConfigureNotify leads to a layout only if the size differs.
void X11CanvasWindow::Attach(CanvasClient& client) {
  client_ = &client;
  client_->LayOutCanvas(width_, height_, FittedScale());
}

// The largest scale that fits the window, from 1 up to the one asked for. With a 400x300 base and
// scale 2, a 600x600 window gives min(1.5, 2) = 1.5, and a 1000x900 one gives 2.
double X11CanvasWindow::FittedScale() const {
  const double room = std::min(width_ / double(geometry_.baseWidth), height_ / double(geometry_.baseHeight));
  return std::max(1.0, std::min(geometry_.scale, room));
}

bool X11CanvasWindow::Pump() {
  // XPending is asked first because XNextEvent would block on an empty queue.
  while (!destroyed_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    HandleEvent(event);
  }
  return !destroyed_;
}

// XSync waits until the server has handled all requests, so a DestroyNotify already due is in the
// queue for Pump. Input waiting there is dispatched too, so the client must still be alive, even
// in Close.
bool X11CanvasWindow::WindowGone() {
  XSync(display_, False);
  return !Pump();
}

void X11CanvasWindow::RedrawIfDirty() {
  // Drawing into a window the host has just destroyed would be an X error.
  if (!dirty_ || client_ == nullptr || WindowGone()) return;
  // Drawn in memory, then copied to the window in one paint: no flicker,
  // and text never meets the X surface, whose glyph caches would hold the
  // display connection past its closing.
  if (frame_ == nullptr || cairo_image_surface_get_width(frame_) != width_ ||
      cairo_image_surface_get_height(frame_) != height_) {
    // The frame is kept between redraws and remade only for a new size, which the check above may
    // just have read.
    if (frame_ != nullptr) cairo_surface_destroy(frame_);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  }
  cairo_t* canvas = cairo_create(frame_);
  client_->DrawCanvas(canvas);
  cairo_destroy(canvas);
  cairo_t* cr = cairo_create(surface_);
  cairo_set_source_surface(cr, frame_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  XFlush(display_);
  dirty_ = false;
  ++redraws_;
}

void X11CanvasWindow::Resize(int width, int height) {
  if (destroyed_) return;
  // X refuses a width or height of 0. width_ and height_ follow only when the ConfigureNotify
  // arrives.
  XResizeWindow(display_, window_, static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)));
  XFlush(display_);
}

// `time` should be that of the event behind the request, as the server ignores one older than the
// last focus change.
void X11CanvasWindow::TakeFocus(unsigned long time) { XSetInputFocus(display_, window_, RevertToParent, time); }

void X11CanvasWindow::HandleEvent(XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window == window_) destroyed_ = true;
      break;
    case Expose:
      // A count above 0 means more exposures follow; the last one is enough to redraw everything.
      if (event.xexpose.count == 0) dirty_ = true;
      break;
    case ConfigureNotify:
      // Moving a window sends this event too, with the size unchanged.
      if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
        // Cairo doesn't learn of the new size from X and would go on clipping to the old one.
        cairo_xlib_surface_set_size(surface_, width_, height_);
        if (client_ != nullptr) client_->LayOutCanvas(width_, height_, FittedScale());
        dirty_ = true;
      }
      break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case KeyPress:
      if (client_ != nullptr) client_->CanvasInput(event);
      break;
    default: break;
  }
}

}  // namespace tobrin::ui
