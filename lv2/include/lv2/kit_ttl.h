// The kit instrument's Turtle: its entry in the bundle's manifest and its
// own description (kit.ttl), written from the kit port layout.
#pragma once

#include <string>

namespace tobrin::lv2 {

// The manifest entry that points hosts at the kit binary and kit.ttl.
std::string KitManifestEntry();

// kit.ttl: the kit instrument's ports, features, extension data and its
// writable kit file property.
std::string KitPluginTtl();

}  // namespace tobrin::lv2
