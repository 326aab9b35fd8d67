// The single-sound window: an X11 child window of the host's, drawn with
// cairo, on a display connection of its own. Everything happens inside
// Idle(), which the host calls: events are read, a changed sound is
// rendered again and the window is redrawn only when something changed.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lv2ui/preset_library.h"
#include "lv2ui/sound_editor.h"
#include "lv2ui/sound_layout.h"
#include "lv2ui/sound_model.h"
#include "lv2ui/sound_picture.h"
#include "lv2ui/sound_view.h"
#include "lv2ui/x11_canvas_window.h"

namespace tobrin::ui {

// What the window asks of its host.
struct WindowHost {
  std::function<void(uint32_t port, float value)> writeControl;
  std::function<void(bool on)> audition;  // a note on, then off
  std::function<void(int width, int height)> requestSize;
};

struct WindowOptions {
  unsigned long parent = 0;  // the host's window
  double scale = 1.0;
  std::string shippedPresets;  // folder
  std::string userPresets;     // folder
};

class SoundWindow final : private CanvasClient {
 public:
  // Opens the display and the window; null (with `error` set) when the
  // display cannot be opened.
  static std::unique_ptr<SoundWindow> Open(const WindowOptions& options, WindowHost host, std::string& error);
  ~SoundWindow();
  SoundWindow(const SoundWindow&) = delete;
  SoundWindow& operator=(const SoundWindow&) = delete;

  unsigned long Handle() const { return canvas_->Handle(); }

  // A value the host reports for a control port (no write goes back).
  void PortValue(uint32_t port, float value);
  // Handles pending events, renders the picture again if the sound changed
  // and redraws if anything shown changed. Returns 0 while the window lives.
  int Idle();
  // The host resized the window.
  void Resize(int width, int height);

  // What is shown, for tests through the host's interface.
  const SoundPicture& DrawnPicture() const { return *drawn_; }
  uint64_t RedrawCount() const { return canvas_->RedrawCount(); }
  const SoundModel& Model() const { return model_; }
  const SoundLayout& Layout() const { return state_.layout; }
  const ViewState& State() const { return state_; }
  const PresetLibrary& Presets() const { return presets_; }

 private:
  SoundWindow(std::unique_ptr<X11CanvasWindow> canvas, const WindowOptions& options, WindowHost host);

  void LayOutCanvas(int width, int height, double scale) override;
  void DrawCanvas(cairo_t* canvas) override;
  void CanvasInput(_XEvent& event) override;
  void OnButtonPress(const _XEvent& event);
  void OnMotion(const _XEvent& event);
  void OnButtonRelease(const _XEvent& event);
  void OnKey(_XEvent& event);

  std::unique_ptr<X11CanvasWindow> canvas_;
  WindowHost host_;
  SoundModel model_;
  PresetLibrary presets_;
  std::shared_ptr<const SoundPicture> picture_;  // of the current values
  std::shared_ptr<const SoundPicture> drawn_;    // the one last drawn
  ViewState state_;
  bool soundChanged_ = true;
  SoundEditor editor_;  // after the model, presets and state it works on
};

}  // namespace tobrin::ui
