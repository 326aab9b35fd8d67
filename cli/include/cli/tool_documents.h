// The documents the tool reads: presets and kits by path from the naming
// file's folder, shipped ones by name from the installed folders, and "-"
// as a preset read from standard input.
#pragma once

#include "document/document_source.h"
#include "document/sound_resolution.h"

namespace tobrin::cli {

// The tool's source, made on first use (it finds the shipped folders from
// the tool's own location).
const tobrin::document::DocumentSource& ToolDocuments();

// The tool's words in the resolver's messages (where parameter names are
// listed, where a note's volume comes from).
const tobrin::document::ResolutionOptions& ToolResolution();

}  // namespace tobrin::cli
