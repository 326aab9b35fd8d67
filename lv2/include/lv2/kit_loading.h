// Reading a kit for the kit instrument, on the worker thread or in a state
// restore (never in run()): the kit file's text parsed by the document
// library, each pad's preset read and its settings resolved against the
// parameter table.
#pragma once

#include <cstddef>
#include <string>

#include "lv2/kit_data.h"

namespace tobrin::lv2 {

// The largest kit or preset file read, and the largest kit text a state
// restore takes; kits and presets are a few kilobytes.
inline constexpr std::size_t kMaxKitFileBytes = 4 * 1024 * 1024;

struct KitLoad {
  bool ok = false;
  KitData data;
  std::string error;  // "path:line:column: reason" when not ok
};

// The kit whose text is `text`, read from `path` (for messages and for
// preset paths, which count from its folder); shipped preset names are
// found in `presetFolder`.
KitLoad BuildKit(const std::string& text, const std::string& path, const std::string& presetFolder);

// Reads the file at `path` into `text`; false with `error` ("cannot read
// 'PATH': REASON") set when it is missing, not a regular file (a device or
// a FIFO, never opened) or larger than kMaxKitFileBytes (reading stops
// there).
bool ReadKitText(const std::string& path, std::string& text, std::string& error);

}  // namespace tobrin::lv2
