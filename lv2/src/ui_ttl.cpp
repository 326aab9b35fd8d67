/*
 * Builds the Turtle text that declares the X11 UIs to an LV2 host: first the one for kPluginUri,
 * then one per entry of kKitVariants. A shared helper streams the statements they have in common
 * and stops short of the closing punctuation, so that the caller can end the description or extend
 * it.
 */
#include "lv2/ui_ttl.h"

#include <sstream>

#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"
#include "lv2/kit_variant.h"
#include "lv2/plugin_uris.h"
#include "lv2/turtle.h"

namespace tobrin::lv2 {

namespace {

constexpr const char* kUiNs = "http://lv2plug.in/ns/extensions/ui#";
constexpr const char* kCoreNs = "http://lv2plug.in/ns/lv2core#";

std::string Ui(const char* name) { return Iri(std::string(kUiNs) + name); }
std::string Core(const char* name) { return Iri(std::string(kCoreNs) + name); }

// One X11 UI in the UI binary, driven by idle calls, for `plugin`.
void X11Ui(std::ostringstream& out, const char* plugin, const char* ui) {
  // The last statement stays open: the caller must write " ." to end it or " ;" to add properties,
  // or the Turtle will not parse.
  out << "\n" << Iri(plugin) << " " << Ui("ui") << " " << Iri(ui) << " .\n\n"
      << Iri(ui) << "\n"
      << "  a " << Ui("X11UI") << " ;\n"
      << "  " << Ui("binary") << " " << Iri(kUiBinaryName) << " ;\n"
      << "  " << Core("requiredFeature") << " " << Iri("http://lv2plug.in/ns/ext/urid#map") << " , " << Ui("idleInterface")
      << " ;\n"
      << "  " << Core("optionalFeature") << " " << Ui("parent") << " , " << Ui("resize") << " , "
      << Iri("http://lv2plug.in/ns/ext/options#options") << " ;\n"
      << "  " << Core("extensionData") << " " << Ui("idleInterface") << " , " << Ui("resize");
}

}  // namespace

std::string UiManifestEntry() {
  std::ostringstream out;
  X11Ui(out, kPluginUri, kUiUri);
  out << " .\n";
  // The kit window, one per kit plugin: it also takes every event of the
  // plugin's notify output.
  for (const KitVariant* variant : kKitVariants) {
    X11Ui(out, variant->uri, variant->uiUri);
    // The " ;" keeps this UI as the subject. The index comes from the variant's own layout, since
    // a wrong one would subscribe the window to another port.
    out << " ;\n"
        << "  " << Ui("portNotification") << " [\n"
        << "    " << Ui("plugin") << " " << Iri(variant->uri) << " ;\n"
        << "    " << Ui("portIndex") << " " << variant->ports.notify << " ;\n"
        << "    " << Ui("protocol") << " " << Iri("http://lv2plug.in/ns/ext/atom#eventTransfer") << "\n"
        << "  ] .\n";
  }
  return out.str();
}

}  // namespace tobrin::lv2
