// The kit instruments' Turtle: each variant's entry in the bundle's
// manifest and its own description (kit.ttl, kit-stereo.ttl), written from
// the variant's port layout.
#pragma once

#include <string>

#include "lv2/kit_variant.h"

namespace tobrin::lv2 {

// The manifest entry that points hosts at the binary and the variant's description.
std::string KitManifestEntry(const KitVariant& variant);

// The variant's description: its ports, features, extension data and the
// writable kit file and kit text properties.
std::string KitPluginTtl(const KitVariant& variant);

}  // namespace tobrin::lv2
