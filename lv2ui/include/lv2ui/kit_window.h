// The kit window: an X11 child window of the host's, drawn with cairo, on
// a display connection of its own. It shows the kit the plugin's notify
// output reports, sends audition notes, edited kits' texts and kit files
// to the plugin's control input, and edits the selected pad's sound in the
// single-sound window's controls. Everything happens inside Idle(), which
// the host calls; the window is redrawn only when something shown changed.
#pragma once

#include <cairo.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lv2ui/kit_library.h"
#include "lv2ui/kit_model.h"
#include "lv2ui/kit_view.h"
#include "lv2ui/preset_library.h"
#include "lv2ui/sound_editor.h"
#include "lv2ui/sound_model.h"
#include "lv2ui/sound_picture.h"
#include "lv2ui/x11_canvas_window.h"

namespace tobrin::ui {

struct KitWindowHost {
  // An atom (header and body) for the plugin's control input.
  std::function<void(const std::vector<uint8_t>& atom)> send;
  std::function<void(int width, int height)> requestSize;
};

struct KitWindowOptions {
  unsigned long parent = 0;  // the host's window
  double scale = 1.0;
  std::string shippedPresets, userPresets;  // folders
  std::string shippedKits, userKits;        // folders
};

class KitWindow final : private CanvasClient {
 public:
  // Opens the display and the window; null (with `error` set) when the
  // display cannot be opened.
  static std::unique_ptr<KitWindow> Open(const KitWindowOptions& options, const LV2_URID_Map& map, KitWindowHost host,
                                         std::string& error);
  ~KitWindow();
  KitWindow(const KitWindow&) = delete;
  KitWindow& operator=(const KitWindow&) = delete;

  unsigned long Handle() const { return canvas_->Handle(); }

  // An event of the plugin's notify output.
  void Notify(const LV2_Atom* atom, uint32_t size);
  // Handles pending events, sends an edited kit, renders the selected
  // pad's picture again if its sound changed, and redraws if anything
  // shown changed. Returns 0 while the window lives.
  int Idle();
  void Resize(int width, int height);

  // What is shown, for tests through the host's interface.
  const SoundPicture& DrawnPicture() const { return *drawn_; }
  uint64_t RedrawCount() const { return canvas_->RedrawCount(); }
  const SoundModel& Sound() const { return sound_; }
  const KitModel& Kit() const { return kit_; }
  const KitViewState& State() const { return state_; }
  const KitLibrary& Kits() const { return kits_; }
  const PresetLibrary& Presets() const { return presets_; }

 private:
  KitWindow(std::unique_ptr<X11CanvasWindow> canvas, const KitWindowOptions& options, const LV2_URID_Map& map,
            KitWindowHost host);

  void LayOutCanvas(int width, int height, double scale) override;
  void DrawCanvas(cairo_t* canvas) override;
  void CanvasInput(_XEvent& event) override;
  void OnButtonPress(const _XEvent& event);
  void OnButtonRelease(const _XEvent& event);
  void OnKey(_XEvent& event);
  // Selects pad `pad` (-1: none) and shows its sound.
  void Select(int pad);
  // The selected pad's sound into the controls, as the plugin plays it.
  void LoadSound();
  void CommitEdit();
  void UpdateLights();

  std::unique_ptr<X11CanvasWindow> canvas_;
  KitWindowHost host_;
  KitModel kit_;
  KitLibrary kits_;
  SoundModel sound_;
  PresetLibrary presets_;
  KitViewState state_;
  std::shared_ptr<const SoundPicture> picture_, drawn_;
  std::array<std::chrono::steady_clock::time_point, kGridPads> lightUntil_{};
  bool soundChanged_ = true;
  bool textDue_ = false;  // an edit not yet sent to the plugin
  bool loading_ = false;  // the sound model takes a pad's values
  SoundEditor editor_;  // after the models, presets and state it works on
};

}  // namespace tobrin::ui
