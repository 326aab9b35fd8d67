// Loads the module the commands drive.
#pragma once

#include <memory>
#include <string>

#include "machine_host/machine_host.h"

namespace tobrin::cli {

// Loads `path`, or the module built beside the tool when it is empty.
// Throws ToolError (failure) with the host library's reason.
std::shared_ptr<tobrin::machine_host::Module> LoadModule(const std::string& path);

}  // namespace tobrin::cli
