/*
 * Generates the Turtle texts of the single-sound plugin's LV2 bundle: the manifest, the plugin's
 * description and its presets. Port ranges and defaults come from the parameter table, and port
 * numbers from the shared layout constants, so the description follows the code that runs. The
 * three texts refer to each other by URI, with PresetUri giving a preset the same one in the
 * manifest and in the preset text. Presets address ports by symbol, so the symbols in both places
 * come from ControlSymbol.
 */
#include "lv2/ttl_writer.h"

#include <cstdio>
#include <sstream>

#include "module/value_text.h"
#include "lv2/output_level.h"
#include "lv2/port_layout.h"
#include "lv2/plugin_uris.h"
#include "lv2/turtle.h"

namespace tobrin::lv2 {

namespace {

// Each of the three documents starts with this block, because a prefix must be declared before it
// is used.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle decimal literal for `value`, a whole number.
std::string DecimalLiteral(float value) { return std::to_string(static_cast<int>(value)) + ".0"; }

// Whether parameter `parameter` is a start frequency ("F1", "F2", "F3"), in Hz.
bool IsStartFrequency(std::size_t parameter) {
  // GroupParameterIndex counts oscillators from 1, hence the inclusive bound.
  for (std::size_t osc = 1; osc <= kOscillatorCount; ++osc) {
    if (parameter == GroupParameterIndex(osc, GroupField::StartFrequency)) return true;
  }
  return false;
}

// Whether parameter `parameter` selects a wave or a mode by number.
bool IsEnumeration(std::size_t parameter) {
  // A selector not listed here would be described as a plain integer port, without scale points.
  return parameter == kF1WaveIndex || parameter == kF2WaveIndex || parameter == kF3ModeIndex;
}

// Writes the description of control `control`'s port: range, default,
// integer steps, the unit of the start frequencies and, for the selectors,
// one scale point per value labelled with the machine's value text.
void WriteControlPort(std::ostringstream& out, std::size_t control) {
  // Ports are numbered by control but the table is indexed by parameter, so the two indices must
  // not be swapped.
  const std::size_t parameter = ControlParameterIndex(control);
  const ParameterInfo& info = kParameters[parameter];
  out << "  [\n"
      << "    a lv2:InputPort , lv2:ControlPort ;\n"
      << "    lv2:index " << ControlPortIndex(control) << " ;\n"
      << "    lv2:symbol " << Literal(ControlSymbol(control)) << " ;\n"
      << "    lv2:name " << Literal(ControlLabel(control)) << " ;\n"
      << "    lv2:default " << info.defaultValue << " ;\n"
      << "    lv2:minimum " << info.minimum << " ;\n"
      << "    lv2:maximum " << info.maximum << " ;\n";
  if (IsStartFrequency(parameter)) out << "    units:unit units:hz ;\n";
  if (IsEnumeration(parameter)) {
    out << "    lv2:portProperty lv2:integer , lv2:enumeration ;\n";
    // Both ends of the range are included: a selector from 0 to 3 gets four scale points.
    for (int32_t value = info.minimum; value <= info.maximum; ++value) {
      // A value without a text is labelled with its number, so 2 becomes "2".
      const char* text = ParameterValueText(static_cast<int32_t>(parameter), value);
      out << "    lv2:scalePoint [ rdfs:label " << Literal(text != nullptr ? text : std::to_string(value))
          << " ; rdf:value " << value << " ] ;\n";
    }
  } else {
    out << "    lv2:portProperty lv2:integer ;\n";
  }
  out << "  ]";
}

}  // namespace

// Both lines end in a semicolon, so they belong inside a plugin's statement with another predicate
// after them. KitPluginTtl uses them too, which gives the kit plugins the same version numbers.
std::string VersionTtl() {
  return "  lv2:minorVersion " + std::to_string(TOBRIN_VERSION_MINOR) + " ;\n" + "  lv2:microVersion " +
         std::to_string(TOBRIN_VERSION_PATCH) + " ;\n";
}

// Appends the name to the plugin's URI with every byte outside the unreserved URI characters
// percent-encoded: "Kick 1" ends in "Kick%201". Equal names give equal URIs, and RDF would merge
// two such presets into one, so names must be distinct.
std::string PresetUri(const std::string& name) {
  std::string uri = std::string(kPluginUri) + kPresetUriInfix;
  for (const char c : name) {
    // Plain char may be signed; without this cast a byte such as 0xC3 could turn negative and
    // print as FFFFFFC3.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                            byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      uri += c;
    } else {
      // Room for the percent sign, two hex digits and the terminating null.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(byte));
      uri += escaped;
    }
  }
  return uri;
}

// The file names in rdfs:seeAlso are fixed here, so the plugin and preset texts must be saved as
// tobrin.ttl and presets.ttl for a host to find them. Without presets only the plugin's entry is
// written.
std::string ManifestTtl(const std::vector<PresetSettings>& presets) {
  std::ostringstream out;
  out << kPrefixes;
  out << Iri(kPluginUri) << "\n"
      << "  a lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "  lv2:binary " << Iri(kBinaryName) << " ;\n"
      << "  rdfs:seeAlso <tobrin.ttl> .\n";
  for (const PresetSettings& preset : presets) {
    out << "\n"
        << Iri(PresetUri(preset.name)) << "\n"
        << "  a pset:Preset ;\n"
        << "  lv2:appliesTo " << Iri(kPluginUri) << " ;\n"
        << "  rdfs:label " << Literal(preset.name) << " ;\n"
        << "  rdfs:seeAlso <presets.ttl> .\n";
  }
  return out.str();
}

// The indices written here must agree with the ones ConnectPort tells apart, or a host would
// connect its buffers to the wrong ports. Likewise urid:map is listed as required and log:log as
// optional because Instantiate queries them that way.
std::string PluginTtl() {
  std::ostringstream out;
  out << kPrefixes;
  out << Iri(kPluginUri) << "\n"
      << "  a lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "  doap:name \"Tobrin\" ;\n"
      << VersionTtl()
      << "  rdfs:comment \"A percussion synthesizer: three sweeping oscillators with shaped fades.\" ;\n"
      << "  lv2:optionalFeature lv2:hardRTCapable , log:log ;\n"
      << "  lv2:requiredFeature urid:map ;\n"
      << "  lv2:extensionData state:interface ;\n"
      << "  lv2:port\n"
      << "  [\n"
      << "    a lv2:InputPort , atom:AtomPort ;\n"
      << "    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports midi:MidiEvent ;\n"
      << "    lv2:designation lv2:control ;\n"
      << "    lv2:index " << kMidiInputPort << " ;\n"
      << "    lv2:symbol \"midi_in\" ;\n"
      << "    lv2:name \"MIDI In\"\n"
      << "  ] , [\n"
      << "    a lv2:OutputPort , lv2:AudioPort ;\n"
      << "    lv2:index " << kAudioOutputPort << " ;\n"
      << "    lv2:symbol \"out\" ;\n"
      << "    lv2:name \"Out\"\n"
      << "  ] ,\n";
  // The comma can follow every control, the last included, because the latency port comes next.
  for (std::size_t control = 0; control < kControlCount; ++control) {
    WriteControlPort(out, control);
    out << " ,\n";
  }
  // The level's limits pass through DecimalLiteral, which cuts off fractions, so those constants
  // must be whole numbers: -60.0f gives "-60.0".
  out << "  [\n"
      << "    a lv2:OutputPort , lv2:ControlPort ;\n"
      << "    lv2:index " << kLatencyPort << " ;\n"
      << "    lv2:symbol \"latency\" ;\n"
      << "    lv2:name \"Latency\" ;\n"
      << "    lv2:designation lv2:latency ;\n"
      << "    lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
      << "    lv2:minimum 0 ;\n"
      << "    lv2:maximum 1024 ;\n"
      << "    units:unit units:frame\n"
      << "  ] , [\n"
      << "    a lv2:InputPort , lv2:ControlPort ;\n"
      << "    lv2:index " << kLevelPort << " ;\n"
      << "    lv2:symbol " << Literal(kLevelSymbol) << " ;\n"
      << "    lv2:name " << Literal(kLevelLabel) << " ;\n"
      << "    lv2:default " << DecimalLiteral(kLevelDefaultDb) << " ;\n"
      << "    lv2:minimum " << DecimalLiteral(kLevelMinimumDb) << " ;\n"
      << "    lv2:maximum " << DecimalLiteral(kLevelMaximumDb) << " ;\n"
      << "    units:unit units:db\n"
      << "  ] .\n";
  return out.str();
}

// Writes a value for every control, including those the preset file left out, so a preset doesn't
// depend on what was set before it. The output level port is not part of a preset.
std::string PresetsTtl(const std::vector<PresetSettings>& presets) {
  std::ostringstream out;
  out << kPrefixes;
  for (const PresetSettings& preset : presets) {
    out << Iri(PresetUri(preset.name)) << "\n"
        << "  a pset:Preset ;\n"
        << "  lv2:appliesTo " << Iri(kPluginUri) << " ;\n"
        << "  rdfs:label " << Literal(preset.name) << " ;\n"
        << "  lv2:port";
    for (std::size_t control = 0; control < kControlCount; ++control) {
      const std::size_t parameter = ControlParameterIndex(control);
      // An unset value falls back to the parameter's default, the same one PluginTtl gives for the
      // port.
      const int32_t value = preset.values[parameter].value_or(kParameters[parameter].defaultValue);
      // The first port continues the lv2:port line and later ones bring their own comma. The added
      // ".0" turns the integer into a decimal literal: 7 becomes 7.0.
      out << (control == 0 ? " " : " ,\n    ") << "[ lv2:symbol " << Literal(ControlSymbol(control))
          << " ; pset:value " << value << ".0 ]";
    }
    out << " .\n\n";
  }
  return out.str();
}

}  // namespace tobrin::lv2
