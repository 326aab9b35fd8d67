// The manifest entries of the instruments' own windows: X11 UIs in their
// own binary, driven by the host's idle calls.
#pragma once

#include <string>

namespace tobrin::lv2 {

// Each UI's description and its plugin's link to it, in full IRIs so that
// it can follow any other entry of manifest.ttl.
std::string UiManifestEntry();

}  // namespace tobrin::lv2
