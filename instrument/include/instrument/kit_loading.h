// Reading a kit for the kit instrument, on the worker thread or in a state
// restore (never in run()): the kit file's text parsed by the document
// library, each pad's preset read and its settings resolved against the
// parameter table.
#pragma once

#include <cstddef>
#include <string>

#include "document/file_error.h"
#include "instrument/kit_data.h"

namespace tobrin::instrument {

// The largest kit or preset file read, and the largest kit text a state
// restore takes; kits and presets are a few kilobytes.
inline constexpr std::size_t kMaxKitFileBytes = 4 * 1024 * 1024;

// The kit whose text is `text`, read from `path` (for messages and for
// preset paths, which count from its folder); shipped preset names are
// found in `presetFolder`. The error is "path:line:column: reason".
tobrin::document::Parsed<KitData> BuildKit(const std::string& text, const std::string& path,
                                          const std::string& presetFolder);

// The text of the file at `path`; the error's text is "cannot read 'PATH':
// REASON" when it is missing, not a regular file (a device or a FIFO, never
// opened) or larger than kMaxKitFileBytes (reading stops there).
tobrin::document::Parsed<std::string> ReadKitText(const std::string& path);

}  // namespace tobrin::instrument
