/*
 * Loads the module from the given path, or from the default one when the path is empty, and turns
 * a HostError into a ToolError that main can report.
 */
#include "cli/module_loading.h"

#include "cli/module_location.h"
#include "cli/tool_error.h"

namespace tobrin::cli {

std::shared_ptr<tobrin::machine_host::Module> LoadModule(const std::string& path) {
  const std::string chosen = path.empty() ? DefaultModulePath() : path;
  try {
    return tobrin::machine_host::Module::Load(chosen);
  } catch (const tobrin::machine_host::HostError& error) {
    // The hint is added only when no path was given.
    throw ToolError(std::string(error.what()) + (path.empty() ? " (build it, or give --module PATH)" : ""),
                    kExitFailure);
  }
}

}  // namespace tobrin::cli
