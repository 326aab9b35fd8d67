/*
 * Joins the control model, the presets and the editor to one X11 canvas. Idle pumps the X events,
 * which come back through CanvasInput to the editor; control changes reach the listener set in the
 * constructor, and Idle then renders the sound once more and redraws. Values from the host enter
 * through PortValue, and those a person sets leave through writeControl.
 */
#include "lv2ui/sound_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace tobrin::ui {

std::unique_ptr<SoundWindow> SoundWindow::Open(const WindowOptions& options, WindowHost host, std::string& error) {
  auto canvas = X11CanvasWindow::Open(options.parent, {kBaseWidth, kBaseHeight, options.scale}, "Tobrin", error);
  if (!canvas) return nullptr;
  return std::unique_ptr<SoundWindow>(new SoundWindow(std::move(canvas), options, std::move(host)));
}

SoundWindow::SoundWindow(std::unique_ptr<X11CanvasWindow> canvas, const WindowOptions& options, WindowHost host)
    : canvas_(std::move(canvas)),
      host_(std::move(host)),
      presets_(options.shippedPresets, options.userPresets),
      editor_(model_, presets_, state_, [this](bool on) {
        if (host_.audition) host_.audition(on);
      }) {
  model_.Listen([this](const ControlSpec& control, double value, ChangeSource source) {
    // The output level leaves the rendered picture as it is, so changing it costs a redraw but no
    // new rendering.
    if (control.kind != ControlKind::OutputLevel) soundChanged_ = true;
    canvas_->Invalidate();
    // Only a person's changes go out; writing the host's own values back to it would echo each
    // port event.
    if (source == ChangeSource::Person && host_.writeControl) host_.writeControl(control.port, static_cast<float>(value));
  });
  state_.model = &model_;
  state_.presets = &presets_;
  // Attach calls LayOutCanvas before it returns, so the layout is set before any input or drawing
  // uses it.
  canvas_->Attach(*this);
  if (host_.requestSize) host_.requestSize(canvas_->Width(), canvas_->Height());
}

// The window closes first: events read while closing still reach the
// models and editor.
SoundWindow::~SoundWindow() { canvas_->Close(); }

void SoundWindow::LayOutCanvas(int width, int height, double scale) { state_.layout = LayOut(width, height, scale); }

void SoundWindow::PortValue(uint32_t port, float value) {
  if (const ControlSpec* control = ControlForPort(port)) model_.Set(*control, value, ChangeSource::Host);
}

int SoundWindow::Idle() {
  if (!canvas_->Pump()) return 0;
  // However many controls changed since the last call, the sound is rendered once.
  if (soundChanged_) {
    picture_ = std::make_shared<const SoundPicture>(RenderPicture(model_.ParameterValues()));
    soundChanged_ = false;
    canvas_->Invalidate();
  }
  canvas_->RedrawIfDirty();
  return 0;
}

void SoundWindow::Resize(int width, int height) { canvas_->Resize(width, height); }

void SoundWindow::DrawCanvas(cairo_t* canvas) {
  state_.picture = picture_.get();
  DrawSoundWindow(canvas, state_);
  // Shares ownership, so the picture last drawn outlives Idle's replacing picture_.
  drawn_ = picture_;
}

void SoundWindow::CanvasInput(XEvent& event) {
  switch (event.type) {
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
    // Key presses go to the window with the focus, so a click has to claim it.
    canvas_->TakeFocus(event.time);
    canvas_->Invalidate();
  }
  editor_.Press({static_cast<double>(event.x), static_cast<double>(event.y), event.button, (event.state & ShiftMask) != 0,
                 event.time});
}

void SoundWindow::OnMotion(const XEvent& any) {
  editor_.Motion(any.xmotion.y, (any.xmotion.state & ShiftMask) != 0);
}

void SoundWindow::OnButtonRelease(const XEvent& any) {
  if (any.xbutton.button != Button1) return;
  if (state_.auditioning) canvas_->Invalidate();
  editor_.Release(1);
}

void SoundWindow::OnKey(XEvent& any) {
  XKeyEvent& event = any.xkey;
  char text[8] = {};
  KeySym key = NoSymbol;
  // XLookupString adds no terminator. Keys that give no text, such as the arrows, have length 0
  // and reach the editor as a key symbol with '\0'.
  const int length = XLookupString(&event, text, sizeof text - 1, &key, nullptr);
  canvas_->Invalidate();
  editor_.Key({key, length == 1 ? text[0] : '\0', (event.state & ShiftMask) != 0});
}

}  // namespace tobrin::ui
