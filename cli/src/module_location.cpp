#include "cli/module_location.h"

#include <filesystem>
#include <system_error>

#include "cli/tool_error.h"

namespace tobrin_cli {

std::string DefaultModulePath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw ToolError("cannot find the tool's own location (" + error.message() + "); use --module PATH", kExitFailure);
  return (self.parent_path().parent_path() / "quor tobrin.so").string();
}

}  // namespace tobrin_cli
