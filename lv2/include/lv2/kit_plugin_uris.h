// The URIs of the kit instrument, part of every session that uses it, so
// they never change.
#pragma once

#include "lv2/plugin_uris.h"

namespace tobrin::lv2 {

inline constexpr const char* kKitPluginUri = "urn:tobrin:lv2:kit";
// The stereo-only variant (the mix, no pad outputs). Both variants share
// every property, state key and report URI below, so a kit, a saved state
// and a window work with either.
inline constexpr const char* kStereoKitPluginUri = "urn:tobrin:lv2:kit-stereo";
// The kit file, a path property set with patch:Set as hosts do for sample files.
inline constexpr const char* kKitFileUri = "urn:tobrin:lv2:kit#kit-file";
// State keys: the kit file's text (so that a session plays the same kit on
// another machine) and its path.
inline constexpr const char* kKitTextKeyUri = "urn:tobrin:lv2:kit#kit-text";
inline constexpr const char* kKitPathKeyUri = "urn:tobrin:lv2:kit#kit-path";
// The kit's text as a property (an atom:String) that a UI sets with
// patch:Set to play an edited kit; the worker parses it as a kit file.
inline constexpr const char* kKitSourceUri = "urn:tobrin:lv2:kit#kit-source";
// What the notify output reports, as objects: the loaded kit (its name,
// path and pads, each with its sound's values), a kit that did not load
// (its message), and the pads that began to sound since the last report
// (a bit mask, pad 0 in bit 0). A patch:Get on the control input reports
// the kit again.
inline constexpr const char* kKitReportUri = "urn:tobrin:lv2:kit#Kit";
inline constexpr const char* kKitPadReportUri = "urn:tobrin:lv2:kit#Pad";
inline constexpr const char* kKitLoadErrorUri = "urn:tobrin:lv2:kit#LoadError";
inline constexpr const char* kKitActivityUri = "urn:tobrin:lv2:kit#Activity";
inline constexpr const char* kKitNameKeyUri = "urn:tobrin:lv2:kit#name";
inline constexpr const char* kKitPadsKeyUri = "urn:tobrin:lv2:kit#pads";
inline constexpr const char* kKitNoteKeyUri = "urn:tobrin:lv2:kit#note";
inline constexpr const char* kKitLevelKeyUri = "urn:tobrin:lv2:kit#level";
inline constexpr const char* kKitPanKeyUri = "urn:tobrin:lv2:kit#pan";
inline constexpr const char* kKitChokeKeyUri = "urn:tobrin:lv2:kit#choke";
inline constexpr const char* kKitMessageKeyUri = "urn:tobrin:lv2:kit#message";
// A pad's sound as the plugin plays it: an atom:Vector of atom:Int, one
// start value per parameter in table order (Trigger at its no-value mark),
// the defaults, the pad's preset and its settings resolved.
inline constexpr const char* kKitValuesKeyUri = "urn:tobrin:lv2:kit#values";
// The kit's own window in the UI binary, one UI per kit plugin (the same
// window over each plugin's ports).
inline constexpr const char* kKitUiUri = "urn:tobrin:lv2:kit#ui";
inline constexpr const char* kStereoKitUiUri = "urn:tobrin:lv2:kit-stereo#ui";
inline constexpr const char* kKitBinaryName = kBinaryName;  // both instruments share the one binary
inline constexpr const char* kKitTtlName = "kit.ttl";
inline constexpr const char* kStereoKitTtlName = "kit-stereo.ttl";
// Folders inside the bundle: the shipped presets that kits name, and the shipped kits.
inline constexpr const char* kBundlePresetFolder = "presets";
inline constexpr const char* kBundleKitFolder = "kits";
// The shipped kit a new instance plays (from the bundle's kit folder) until
// a kit file, a kit text or a state replaces it.
inline constexpr const char* kStartKitFile = "classic-electronic.kit";

}  // namespace tobrin::lv2
