/*
 * Builds the Turtle text that describes a kit plugin to LV2 hosts: a short entry for the bundle's
 * manifest and a full description with parameters and ports. Both take the plugin's URI from the
 * same KitVariant, which is what lets a host join the two texts. The port blocks go to one stream
 * in turn, the commas between them written outside the block helpers. Port numbers come from the
 * variant's layout, while the symbols do not depend on it.
 */
#include "lv2/kit_ttl.h"

#include <sstream>

#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"
#include "lv2/kit_variant.h"
#include "lv2/ttl_writer.h"
#include "lv2/turtle.h"

namespace tobrin::lv2 {

namespace {

// Turtle needs a prefix declared before its first use, so this text goes out first, and a new
// prefix used in KitPluginTtl needs its line here.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// Appends one bracketed block with no separator after it, since only the caller knows whether
// another port follows.
void AudioOutput(std::ostringstream& out, uint32_t index, const std::string& symbol, const std::string& name) {
  out << "  [\n    a lv2:OutputPort , lv2:AudioPort ;\n    lv2:index " << index << " ;\n    lv2:symbol " << Literal(symbol)
      << " ;\n    lv2:name " << Literal(name) << "\n  ]";
}

// Numbers use the stream's default format: 1.0f is written as 1 and 0.5f as 0.5. `unit` goes out
// as it is, so it must be a prefixed name whose prefix kPrefixes declares, such as units:db.
void Control(std::ostringstream& out, uint32_t index, const std::string& symbol, const std::string& name, float minimum,
             float maximum, float fallback, const char* unit) {
  out << "  [\n    a lv2:InputPort , lv2:ControlPort ;\n    lv2:index " << index << " ;\n    lv2:symbol " << Literal(symbol)
      << " ;\n    lv2:name " << Literal(name) << " ;\n    lv2:default " << fallback
      << " ;\n    lv2:minimum " << minimum
      << " ;\n    lv2:maximum " << maximum;
  // The maximum above is left without a semicolon, so a port with no unit can close directly and a
  // unit brings its own.
  if (unit != nullptr) out << " ;\n    units:unit " << unit;
  out << "\n  ]";
}

}  // namespace

// Declares no prefixes, so the entry has to follow text that declares lv2: and rdfs:, as
// ManifestTtl's does. KitPluginTtl's text for the same variant must be found under
// variant.ttlName.
std::string KitManifestEntry(const KitVariant& variant) {
  std::ostringstream out;
  out << "\n" << Iri(variant.uri) << "\n"
      << "  a lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "  lv2:binary " << Iri(kKitBinaryName) << " ;\n"
      << "  rdfs:seeAlso " << Iri(variant.ttlName) << " .\n";
  return out.str();
}

std::string KitPluginTtl(const KitVariant& variant) {
  const KitPortLayout& ports = variant.ports;
  std::ostringstream out;
  out << kPrefixes;
  // The two parameters are subjects of their own, which patch:writable refers to below. Their
  // ranges, Path and String, match the two atom types that the worker's Work accepts.
  out << Iri(kKitFileUri) << "\n"
      << "  a lv2:Parameter ;\n"
      << "  rdfs:label \"Kit file\" ;\n"
      << "  rdfs:range atom:Path .\n\n";
  out << Iri(kKitSourceUri) << "\n"
      << "  a lv2:Parameter ;\n"
      << "  rdfs:label \"Kit text\" ;\n"
      << "  rdfs:range atom:String .\n\n";
  out << Iri(variant.uri) << "\n"
      << "  a lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "  doap:name " << Literal(variant.name) << " ;\n"
      << VersionTtl()
      << "  rdfs:comment " << Literal(variant.comment) << " ;\n"
      << "  lv2:optionalFeature lv2:hardRTCapable , log:log ;\n"
      << "  lv2:requiredFeature urid:map , work:schedule ;\n"
      << "  lv2:extensionData state:interface , work:interface ;\n"
      << "  patch:writable " << Iri(kKitFileUri) << " , " << Iri(kKitSourceUri) << " ;\n"
      << "  lv2:port\n"
      << "  [\n"
      << "    a lv2:InputPort , atom:AtomPort ;\n"
      << "    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports midi:MidiEvent , patch:Message ;\n"
      << "    lv2:designation lv2:control ;\n"
      << "    lv2:index " << ports.control << " ;\n"
      << "    lv2:symbol \"control\" ;\n"
      << "    lv2:name \"Control\" ;\n"
      << "    rsz:minimumSize " << kKitControlMinimumSize << "\n"
      << "  ] ,\n";
  AudioOutput(out, ports.left, "out_left", "Left");
  out << " ,\n";
  AudioOutput(out, ports.right, "out_right", "Right");
  // The comma comes before each block, so padOutputs of 0 leaves no stray one. Pads count from 0
  // but names from 1: pad 0 gets index firstPadOutput and the name "Pad 1".
  for (uint32_t pad = 0; pad < ports.padOutputs; ++pad) {
    out << " ,\n";
    AudioOutput(out, ports.firstPadOutput + pad, PadPortSymbol(pad, "out"), "Pad " + std::to_string(pad + 1));
  }
  // Levels and pans cover all kKitPads pads, however many pad outputs the variant has. Each group
  // takes kKitPads consecutive indices, so the layout must keep the two runs from overlapping.
  for (std::size_t pad = 0; pad < kKitPads; ++pad) {
    out << " ,\n";
    Control(out, ports.firstLevel + static_cast<uint32_t>(pad), PadPortSymbol(pad, "level"),
            "Pad " + std::to_string(pad + 1) + " level", kKitMinLevelDb, kKitMaxLevelDb, kKitLevelDefaultDb, "units:db");
  }
  for (std::size_t pad = 0; pad < kKitPads; ++pad) {
    out << " ,\n";
    Control(out, ports.firstPan + static_cast<uint32_t>(pad), PadPortSymbol(pad, "pan"),
            "Pad " + std::to_string(pad + 1) + " pan", kKitMinPan, kKitMaxPan, kKitPanDefault, nullptr);
  }
  // The notify block ends with the full stop that closes the whole plugin statement, so a further
  // port has to go before it.
  out << " ,\n"
      << "  [\n"
      << "    a lv2:OutputPort , lv2:ControlPort ;\n"
      << "    lv2:index " << ports.latency << " ;\n"
      << "    lv2:symbol \"latency\" ;\n"
      << "    lv2:name \"Latency\" ;\n"
      << "    lv2:designation lv2:latency ;\n"
      << "    lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
      << "    lv2:minimum 0 ;\n"
      << "    lv2:maximum 1024 ;\n"
      << "    units:unit units:frame\n"
      << "  ] ,\n"
      << "  [\n"
      << "    a lv2:OutputPort , atom:AtomPort ;\n"
      << "    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports patch:Message ;\n"
      << "    lv2:designation lv2:control ;\n"
      << "    lv2:index " << ports.notify << " ;\n"
      << "    lv2:symbol \"notify\" ;\n"
      << "    lv2:name \"Notify\" ;\n"
      << "    rsz:minimumSize " << kKitNotifyMinimumSize << "\n"
      << "  ] .\n";
  return out.str();
}

}  // namespace tobrin::lv2
