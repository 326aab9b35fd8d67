// The window's controls, derived from the parameter table and the plugin's
// port layout: one per control port (24 parameters and the output level),
// each with a musician's scale. Values are in the port's own units: whole
// parameter values for the 24, dB for the level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrin::ui {

enum class ControlKind {
  Frequency,        // Hz, logarithmic, with the nearest note's name
  SweepSteepness,   // logarithmic
  SweepMultiplier,  // logarithmic
  Amplitude,        // shown in dB of full level; 0 is "off"
  FadePoint,        // linear
  FadeLength,       // seconds as the module's value text gives them, logarithmic
  Selector,         // one of the module's value texts
  OutputLevel,      // dB, linear
};

struct ControlSpec {
  uint32_t port;
  ControlKind kind;
  std::size_t parameter;  // index in the parameter table; unused for the level
  int oscillator;         // 1..3, 0 for the level
  double minimum;
  double maximum;
  double defaultValue;
  std::string label;       // the plugin's port label ("Osc 1: Start frequency")
  std::string shortLabel;  // the label without its oscillator ("Start frequency")
};

// Every control, in port order; the level last.
const std::vector<ControlSpec>& Controls();
// The control of port `port`, or null.
const ControlSpec* ControlForPort(uint32_t port);
// The control of parameter `parameter` (1..24).
const ControlSpec& ControlForParameter(std::size_t parameter);
const ControlSpec& LevelControl();

// `value` clamped to the range and rounded to the control's step (a whole
// number, or 0.1 dB for the level).
double Quantize(const ControlSpec& control, double value);

// Where `value` lies on the control's scale, 0..1.
double PositionOf(const ControlSpec& control, double value);
// The value on the scale nearest to `position` (clamped to 0..1).
double ValueAt(const ControlSpec& control, double position);

// `value` moved `steps` wheel or arrow steps: 1/100 of the scale each, 1/1000
// when `fine`, always at least one value step; selectors move by one.
double StepValue(const ControlSpec& control, double value, int steps, bool fine);

// What the control shows for `value`: "356 Hz", "-6.0 dB", "0.96s", "Sine".
std::string ValueText(const ControlSpec& control, double value);
// A second line for frequencies: the nearest note and its distance in
// cents ("F3 +14c"); empty for the other kinds and outside the MIDI notes.
std::string NoteText(double hertz);

// The value a person typed: a number in the control's shown unit (Hz or a
// note name such as "A3" for frequencies, dB for amplitudes and the level,
// seconds for fade lengths), or a selector's text; clamped into range.
// Empty when the text is not a value for the control.
std::optional<double> ParseValue(const ControlSpec& control, std::string_view text);

}  // namespace tobrin::ui
