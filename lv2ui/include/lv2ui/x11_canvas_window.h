// An X11 child window of the host's, drawn with cairo, on a display
// connection of its own: it owns the window, its surfaces and the event
// pump, and redraws through its client only when something shown changed.
// The client lays out, draws and takes the input; nothing here knows what
// is shown.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

// Xlib's own types, declared as Xlib declares them, so that its macros stay
// out of every file that includes this one.
struct _XDisplay;
union _XEvent;

namespace tobrin::ui {

class CanvasClient {
 public:
  // The window is `width` x `height` pixels now; `scale` is FittedScale().
  virtual void LayOutCanvas(int width, int height, double scale) = 0;
  // Draws the whole window into `canvas` (an image of the window's size).
  virtual void DrawCanvas(cairo_t* canvas) = 0;
  // A button, motion or key event.
  virtual void CanvasInput(_XEvent& event) = 0;

 protected:
  ~CanvasClient() = default;
};

struct CanvasGeometry {
  int baseWidth, baseHeight;  // the layout's size at scale 1
  double scale;               // the host's; below 1 counts as 1
};

class X11CanvasWindow {
 public:
  // Opens the display and maps a window of the base size at the scale on
  // `parent` (the root window when 0); null (with `error` set) when the
  // display cannot be opened.
  static std::unique_ptr<X11CanvasWindow> Open(unsigned long parent, CanvasGeometry geometry, const char* title,
                                               std::string& error);
  // Close()s the window if still open.
  ~X11CanvasWindow();
  X11CanvasWindow(const X11CanvasWindow&) = delete;
  X11CanvasWindow& operator=(const X11CanvasWindow&) = delete;

  // Who lays out, draws and takes input; laid out at once.
  void Attach(CanvasClient& client);

  unsigned long Handle() const { return window_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The scale the layout takes: the window's, or less when the host gives
  // less room than the base size at that scale (never below 1).
  double FittedScale() const;
  uint64_t RedrawCount() const { return redraws_; }

  // Something shown changed: the next RedrawIfDirty() draws.
  void Invalidate() { dirty_ = true; }
  // Handles pending events; false once the host destroyed the window.
  bool Pump();
  // Draws through the client and shows it, if something changed and the
  // window still lives.
  void RedrawIfDirty();
  // The host resized the window.
  void Resize(int width, int height);
  // Keyboard focus to this window (a click's X time).
  void TakeFocus(unsigned long time);
  // Reads the events still pending (through the client, which must still
  // be alive), destroys the window unless the host destroyed it already
  // and closes the display; nothing else may be called after it.
  void Close();

 private:
  X11CanvasWindow(_XDisplay* display, unsigned long parent, CanvasGeometry geometry, const char* title);

  void HandleEvent(_XEvent& event);
  // Whether the window is gone: every request so far taken by the server,
  // and the events up to then read.
  bool WindowGone();

  _XDisplay* display_;
  unsigned long window_ = 0;
  CanvasGeometry geometry_;
  int width_, height_;
  CanvasClient* client_ = nullptr;
  cairo_surface_t* surface_ = nullptr;  // the window
  cairo_surface_t* frame_ = nullptr;    // the picture drawn, in memory
  bool destroyed_ = false;              // the host destroyed its window and ours
  bool dirty_ = true;
  uint64_t redraws_ = 0;
};

}  // namespace tobrin::ui
