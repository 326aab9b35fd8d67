// The manifest entry of the instrument's own window: an X11 UI in its own
// binary, driven by the host's idle calls.
#pragma once

#include <string>

namespace tobrin::lv2 {

// The UI's description and the plugin's link to it, in full IRIs so that
// it can follow any other entry of manifest.ttl.
std::string UiManifestEntry();

}  // namespace tobrin::lv2
