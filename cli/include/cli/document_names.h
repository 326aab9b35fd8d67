// The tool speaks the document library's vocabulary (settings, presets,
// patterns, parsed results) throughout, so its namespace takes those names in.
#pragma once

#include "document/file_error.h"
#include "document/parameter_list.h"
#include "document/pattern_file.h"
#include "document/preset_file.h"
#include "document/setting.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"

namespace tobrin_cli {
using namespace tobrin_document;
}  // namespace tobrin_cli
