// A loaded kit as the audio thread holds it: plain fixed-size data, built
// on the worker thread and copied through the worker's response.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "document/kit_file.h"
#include "params/parameter_block.h"

namespace tobrin::instrument {

// The most pads a kit plays, as a kit file may hold.
inline constexpr std::size_t kKitPads = static_cast<std::size_t>(tobrin::document::kMaxPads);
// The range of a pad's level (dB), as a kit file may give it.
inline constexpr float kPadMinLevelDb = tobrin::document::kMinLevelHundredths / 100.0f;
inline constexpr float kPadMaxLevelDb = tobrin::document::kMaxLevelHundredths / 100.0f;

struct KitPadData {
  ParameterBlock values{};  // every parameter's start value; Trigger's no-value mark
  uint8_t note = 0;         // MIDI note 0..127
  int8_t chokeGroup = -1;   // -1: none
  float levelDb = 0;        // the kit file's level
  float pan = 0;            // the kit file's pan, -1..1
};

struct KitData {
  uint32_t padCount = 0;
  std::array<KitPadData, kKitPads> pads{};
};

static_assert(std::is_trivially_copyable_v<KitData>, "KitData travels through the worker as bytes");

}  // namespace tobrin::instrument
