// The instrument's ports, derived from the parameter table: the MIDI input,
// the mono audio output, one control input per parameter except Trigger (in
// table order), the latency output and the output level (added last, so the
// earlier indices stay).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "params/parameter_table.h"

namespace tobrin::lv2 {

inline constexpr uint32_t kMidiInputPort = 0;
inline constexpr uint32_t kAudioOutputPort = 1;
inline constexpr uint32_t kFirstControlPort = 2;
inline constexpr std::size_t kControlCount = kParameterCount - 1;  // every parameter but Trigger
inline constexpr uint32_t kLatencyPort = kFirstControlPort + static_cast<uint32_t>(kControlCount);
inline constexpr uint32_t kLevelPort = kLatencyPort + 1;
inline constexpr uint32_t kPortCount = kLevelPort + 1;

// Parameter index (host order, 1..24) of control `control` (0..23), and back.
constexpr std::size_t ControlParameterIndex(std::size_t control) { return control + 1; }
constexpr std::size_t ParameterControlIndex(std::size_t parameter) { return parameter - 1; }
constexpr uint32_t ControlPortIndex(std::size_t control) {
  return kFirstControlPort + static_cast<uint32_t>(control);
}

static_assert(kControlCount == 24 && kLatencyPort == 26 && kPortCount == 28);
static_assert(kTriggerIndex == 0, "controls start after Trigger");

// The port symbol of control `control`: "osc<N>_<name>", e.g. "osc2_Amp1".
// The three groups share their amplitude and fade names, so every group
// parameter is qualified by its oscillator, the unique ones too, so that the
// symbols follow one rule. Symbols are valid C identifiers.
std::string ControlSymbol(std::size_t control);

// The port label of control `control`: its parameter's friendly label
// (params/parameter_label.h), e.g. "Osc 1: Freq sweep steepness".
std::string ControlLabel(std::size_t control);

}  // namespace tobrin::lv2
