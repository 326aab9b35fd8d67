#include "cli/kit_lookup.h"

#include "cli/module_location.h"
#include "cli/tool_documents.h"
#include "cli/tool_error.h"

namespace tobrin::cli {

std::string KitFolder() {
  try {
    return ShippedKitFolder();
  } catch (const ToolError&) {
    return {};  // the kit's lookup reports the reason when the file is not there
  }
}

LoadedKit LoadKit(const std::string& reference, const std::string& baseFolder, const ParameterList& parameters) {
  Parsed<ResolvedKit> resolved = ResolveKit(parameters, ToolDocuments(), reference, baseFolder, ToolResolution());
  if (!resolved.Ok()) {
    throw ToolError(resolved.Error().Text(), kExitFailure);
  }
  return std::move(resolved.Value());
}

}  // namespace tobrin::cli
