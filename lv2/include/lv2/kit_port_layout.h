// The kit instruments' ports: the control input (MIDI notes and patch:Set
// of the kit file), the stereo mix, the mono pad outputs (none in the
// stereo-only variant), and per pad a level (dB) and a pan control; then
// the latency output and the notify output (each added last, so the other
// ports keep their indices). One layout per variant, which the
// descriptor's port connection, the Turtle writer, the bench and the tests
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/kit_file.h"

namespace tobrin::lv2 {

inline constexpr std::size_t kKitPads = static_cast<std::size_t>(tobrin::document::kMaxPads);

// Where each port of a kit variant is. Pad p's output is firstPadOutput + p
// (only where padOutputs is kKitPads), its level firstLevel + p and its
// pan firstPan + p.
struct KitPortLayout {
  uint32_t control = 0, left = 0, right = 0;
  uint32_t firstPadOutput = 0, padOutputs = 0;  // padOutputs: kKitPads, or 0
  uint32_t firstLevel = 0, firstPan = 0, latency = 0, notify = 0;
  uint32_t count = 0;  // ports in all

  constexpr bool HasPadOutputs() const { return padOutputs != 0; }
};

// The layout with `padOutputs` pad outputs after the mix.
constexpr KitPortLayout MakeKitPortLayout(uint32_t padOutputs) {
  KitPortLayout layout;
  layout.control = 0;
  layout.left = 1;
  layout.right = 2;
  layout.firstPadOutput = 3;
  layout.padOutputs = padOutputs;
  layout.firstLevel = layout.firstPadOutput + padOutputs;
  layout.firstPan = layout.firstLevel + static_cast<uint32_t>(kKitPads);
  layout.latency = layout.firstPan + static_cast<uint32_t>(kKitPads);
  layout.notify = layout.latency + 1;
  layout.count = layout.notify + 1;
  return layout;
}

// Tobrin Kit: the mix and one output per pad, 18 audio outputs. Saved
// sessions connect these indices, so they never change.
inline constexpr KitPortLayout kKitPortLayout = MakeKitPortLayout(static_cast<uint32_t>(kKitPads));
static_assert(kKitPortLayout.firstLevel == 19 && kKitPortLayout.firstPan == 35 && kKitPortLayout.latency == 51 &&
              kKitPortLayout.notify == 52 && kKitPortLayout.count == 53);
// Tobrin Kit Stereo: the mix alone.
inline constexpr KitPortLayout kStereoKitPortLayout = MakeKitPortLayout(0);
static_assert(kStereoKitPortLayout.firstLevel == 3 && kStereoKitPortLayout.firstPan == 19 &&
              kStereoKitPortLayout.latency == 35 && kStereoKitPortLayout.notify == 36 && kStereoKitPortLayout.count == 37);

// The 18-output variant's indices by name.
inline constexpr uint32_t kKitControlPort = kKitPortLayout.control;
inline constexpr uint32_t kKitLeftPort = kKitPortLayout.left;
inline constexpr uint32_t kKitRightPort = kKitPortLayout.right;
inline constexpr uint32_t kKitFirstPadOutputPort = kKitPortLayout.firstPadOutput;
inline constexpr uint32_t kKitFirstLevelPort = kKitPortLayout.firstLevel;
inline constexpr uint32_t kKitFirstPanPort = kKitPortLayout.firstPan;
inline constexpr uint32_t kKitLatencyPort = kKitPortLayout.latency;
inline constexpr uint32_t kKitNotifyPort = kKitPortLayout.notify;
inline constexpr uint32_t kKitPortCount = kKitPortLayout.count;

// What a port index of `layout` is, and for the per-pad ports which pad.
struct KitPort {
  enum class Kind : uint8_t { kControl, kLeft, kRight, kPadOutput, kLevel, kPan, kLatency, kNotify, kNone };
  Kind kind = Kind::kNone;
  std::size_t pad = 0;  // kPadOutput, kLevel, kPan
};

constexpr KitPort KitPortAt(const KitPortLayout& layout, uint32_t port) {
  using Kind = KitPort::Kind;
  if (port == layout.control) return {Kind::kControl, 0};
  if (port == layout.left) return {Kind::kLeft, 0};
  if (port == layout.right) return {Kind::kRight, 0};
  if (port >= layout.firstPadOutput && port < layout.firstPadOutput + layout.padOutputs)
    return {Kind::kPadOutput, port - layout.firstPadOutput};
  if (port >= layout.firstLevel && port < layout.firstLevel + kKitPads) return {Kind::kLevel, port - layout.firstLevel};
  if (port >= layout.firstPan && port < layout.firstPan + kKitPads) return {Kind::kPan, port - layout.firstPan};
  if (port == layout.latency) return {Kind::kLatency, 0};
  if (port == layout.notify) return {Kind::kNotify, 0};
  return {};
}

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
