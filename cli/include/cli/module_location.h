// Where the tool finds the module when no --module is given.
#pragma once

#include <string>

namespace tobrin_cli {

// "<build>/quor tobrin.so" for a tool at "<build>/cli/tobrin": the module
// built beside the tool, found through /proc/self/exe so that the tool
// works from any current folder. Throws ToolError when /proc/self/exe
// cannot be read.
std::string DefaultModulePath();

}  // namespace tobrin_cli
