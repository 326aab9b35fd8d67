// The kit instrument's two plugins in the one binary: the same kit player
// with 18 audio outputs (the mix and one per pad) or with the mix alone.
// Each is a URI, a name and a port layout; everything else is shared.
#pragma once

#include <array>
#include <cstring>

#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"

namespace tobrin::lv2 {

struct KitVariant {
  const char* uri;
  const char* name;      // doap:name, and the prefix of its log messages
  const char* ttlName;   // its description in the bundle
  const char* comment;   // rdfs:comment
  KitPortLayout ports;
  const char* uiUri;     // its window in the UI binary
};

inline constexpr KitVariant kKitVariant = {
    kKitPluginUri, "Tobrin Kit", kKitTtlName,
    "A whole drum kit of Tobrin machines from one kit file: one pad per MIDI note, choke groups, per-pad level, pan "
    "and outputs.",
    kKitPortLayout, kKitUiUri};

inline constexpr KitVariant kStereoKitVariant = {
    kStereoKitPluginUri, "Tobrin Kit Stereo", kStereoKitTtlName,
    "A whole drum kit of Tobrin machines from one kit file: one pad per MIDI note, choke groups, per-pad level and "
    "pan, the stereo mix alone.",
    kStereoKitPortLayout, kStereoKitUiUri};

inline constexpr std::array<const KitVariant*, 2> kKitVariants = {&kKitVariant, &kStereoKitVariant};

// The variant whose plugin URI is `uri`, or null.
inline const KitVariant* FindKitVariant(const char* uri) {
  if (uri == nullptr) return nullptr;
  for (const KitVariant* variant : kKitVariants)
    if (std::strcmp(variant->uri, uri) == 0) return variant;
  return nullptr;
}

}  // namespace tobrin::lv2
