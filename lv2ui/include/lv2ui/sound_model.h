// The sound the window edits: one value per control (port order, the level
// last) and the listeners told of each change and of where it came from.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "document/voice_values.h"
#include "lv2ui/control_scale.h"

namespace tobrin::ui {

enum class ChangeSource {
  Person,  // moved in the window: the plugin must hear of it
  Host,    // reported by the host (port_event): already the plugin's value
};

class SoundModel {
 public:
  using Listener = std::function<void(const ControlSpec& control, double value, ChangeSource source)>;

  SoundModel();

  // The value of the control at `index` in Controls().
  double Value(std::size_t index) const { return values_[index]; }
  double Value(const ControlSpec& control) const;

  // Sets a control's value (quantized to its scale) and tells every
  // listener when it changed, or always when `always`.
  void Set(const ControlSpec& control, double value, ChangeSource source, bool always = false);

  // The 25 parameter values (Trigger at its no-value mark) the controls hold.
  tobrin::document::ParameterValues ParameterValues() const;

  // Adds a listener, called in the order added.
  void Listen(Listener listener) { listeners_.push_back(std::move(listener)); }

 private:
  std::vector<double> values_;
  std::vector<Listener> listeners_;
};

}  // namespace tobrin::ui
