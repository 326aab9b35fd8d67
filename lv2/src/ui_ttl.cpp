#include "lv2/ui_ttl.h"

#include <sstream>

#include "lv2/plugin_uris.h"
#include "lv2/turtle.h"

namespace tobrin::lv2 {

std::string UiManifestEntry() {
  constexpr const char* kUi = "http://lv2plug.in/ns/extensions/ui#";
  constexpr const char* kCore = "http://lv2plug.in/ns/lv2core#";
  const auto ui = [&](const char* name) { return Iri(std::string(kUi) + name); };
  const auto core = [&](const char* name) { return Iri(std::string(kCore) + name); };
  std::ostringstream out;
  out << "\n" << Iri(kPluginUri) << " " << ui("ui") << " " << Iri(kUiUri) << " .\n\n"
      << Iri(kUiUri) << "\n"
      << "  a " << ui("X11UI") << " ;\n"
      << "  " << ui("binary") << " " << Iri(kUiBinaryName) << " ;\n"
      << "  " << core("requiredFeature") << " " << Iri("http://lv2plug.in/ns/ext/urid#map") << " , " << ui("idleInterface")
      << " ;\n"
      << "  " << core("optionalFeature") << " " << ui("parent") << " , " << ui("resize") << " , "
      << Iri("http://lv2plug.in/ns/ext/options#options") << " ;\n"
      << "  " << core("extensionData") << " " << ui("idleInterface") << " , " << ui("resize") << " .\n";
  return out.str();
}

}  // namespace tobrin::lv2
