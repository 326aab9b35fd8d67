// The kit instrument's ports: the control input (MIDI notes and patch:Set
// of the kit file), the stereo mix, one mono output per pad, and per pad a
// level (dB) and a pan control; then the latency output and the notify
// output (each added last, so the other ports keep their indices).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/kit_file.h"

namespace tobrin::lv2 {

inline constexpr std::size_t kKitPads = static_cast<std::size_t>(tobrin::document::kMaxPads);
inline constexpr uint32_t kKitControlPort = 0;
inline constexpr uint32_t kKitLeftPort = 1;
inline constexpr uint32_t kKitRightPort = 2;
inline constexpr uint32_t kKitFirstPadOutputPort = 3;
inline constexpr uint32_t kKitFirstLevelPort = kKitFirstPadOutputPort + kKitPads;
inline constexpr uint32_t kKitFirstPanPort = kKitFirstLevelPort + kKitPads;
inline constexpr uint32_t kKitLatencyPort = kKitFirstPanPort + kKitPads;
inline constexpr uint32_t kKitNotifyPort = kKitLatencyPort + 1;
inline constexpr uint32_t kKitPortCount = kKitNotifyPort + 1;
static_assert(kKitLatencyPort == 51 && kKitNotifyPort == 52 && kKitPortCount == 53);
// The notify output's smallest buffer (bytes): a whole kit report fits.
inline constexpr uint32_t kKitNotifyMinimumSize = 16384;
// The control input's smallest buffer (bytes): a window's kit text of 16 pads fits.
inline constexpr uint32_t kKitControlMinimumSize = 16384;

inline constexpr float kKitMinLevelDb = tobrin::document::kMinLevelHundredths / 100.0f;
inline constexpr float kKitMaxLevelDb = tobrin::document::kMaxLevelHundredths / 100.0f;
inline constexpr float kKitMinPan = -1.0f, kKitMaxPan = 1.0f;
// The ports' defaults: a port left at its value plays the kit file's level and pan.
inline constexpr float kKitLevelDefaultDb = 0.0f, kKitPanDefault = 0.0f;

// "pad<N>_out", "pad<N>_level", "pad<N>_pan" for pad `pad` (0-based; N from 1).
std::string PadPortSymbol(std::size_t pad, const char* what);

}  // namespace tobrin::lv2
