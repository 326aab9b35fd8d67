#include "cli/module_location.h"

#include <system_error>

#include "cli/tool_error.h"

namespace tobrin::cli {
namespace {

// `below` (a folder of the build's install layout) under ToolPrefix(); when
// that cannot be found, a ToolError that ends in `remedy`.
std::string UnderToolPrefix(const char* below, const char* remedy) {
  try {
    return (ToolPrefix() / below).string();
  } catch (const ToolError& error) {
    throw ToolError(std::string(error.what()) + "; " + remedy, kExitFailure);
  }
}

}  // namespace

std::filesystem::path ToolPrefix() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw ToolError("cannot find the tool's own location (" + error.message() + ")", kExitFailure);
  return self.parent_path().parent_path();
}

std::string DefaultModulePath() { return UnderToolPrefix(TOBRIN_MODULE_IN_PREFIX, "use --module PATH"); }

std::string ShippedPresetFolder() {
  return UnderToolPrefix(TOBRIN_PRESETS_IN_PREFIX, "give the preset as a file path");
}

std::string ShippedKitFolder() { return UnderToolPrefix(TOBRIN_KITS_IN_PREFIX, "give the kit as a file path"); }

}  // namespace tobrin::cli
