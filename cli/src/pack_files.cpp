#include "cli/pack_files.h"

#include <cstdio>
#include <string>

#include "params/machine_rate.h"

namespace tobrin_cli {
namespace {

std::string Decimal(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Velocity as Hydrogen's 0..1: a layer covers (low - 1) / 127 .. high / 127,
// so the layers tile the whole range.
std::string HydrogenVelocity(int velocity) { return Decimal(velocity / 127.0, "%.6f"); }

}  // namespace

std::string SampleFileName(const KitPad& pad, std::size_t layer) {
  return pad.name + "-v" + std::to_string(layer + 1) + ".wav";
}

std::string SfzText(const std::string& kitName, const Kit& kit, const std::vector<VelocityLayer>& layers) {
  std::string text = "// Tobrin kit '" + kitName + "': " + std::to_string(kit.pads.size()) + " pads, " +
                     std::to_string(layers.size()) + " velocity layers, " + std::to_string(tobrin::kMachineRate) + " Hz mono samples\n";
  text += "<global> amp_veltrack=0 loop_mode=one_shot off_mode=normal ampeg_release=0.005\n";
  for (const KitPad& pad : kit.pads) {
    text += "\n// " + pad.name + " on " + NoteName(pad.note) + "\n";
    for (std::size_t k = 0; k < layers.size(); ++k) {
      text += "<region> sample=" + SampleFileName(pad, k) + " key=" + std::to_string(pad.note) +
              " lovel=" + std::to_string(layers[k].lowVelocity) + " hivel=" + std::to_string(layers[k].highVelocity) +
              " volume=" + Decimal(pad.levelHundredths / 100.0, "%.2f") + " pan=" + std::to_string(pad.panHundredths);
      if (pad.chokeGroup >= 0)
        text += " group=" + std::to_string(pad.chokeGroup + 1) + " off_by=" + std::to_string(pad.chokeGroup + 1);
      text += "\n";
    }
  }
  return text;
}

std::string HydrogenDrumkitText(const std::string& kitName, const Kit& kit, const std::vector<VelocityLayer>& layers) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<drumkit_info xmlns=\"http://www.hydrogen-music.org/drumkit\">\n"
      " <name>" + XmlEscaped(kitName) + "</name>\n"
      " <author>tobrin pack</author>\n"
      " <info>Rendered from the Tobrin kit '" + XmlEscaped(kitName) + "', " + std::to_string(layers.size()) +
      " velocity layers per pad.</info>\n"
      " <license></license>\n"
      " <image></image>\n"
      " <imageLicense></imageLicense>\n"
      " <componentList>\n"
      "  <drumkitComponent>\n   <id>0</id>\n   <name>Main</name>\n   <volume>1</volume>\n  </drumkitComponent>\n"
      " </componentList>\n"
      " <instrumentList>\n";
  for (std::size_t p = 0; p < kit.pads.size(); ++p) {
    const KitPad& pad = kit.pads[p];
    text += "  <instrument>\n"
            "   <id>" + std::to_string(p) + "</id>\n"
            "   <name>" + pad.name + "</name>\n"
            "   <volume>1</volume>\n"
            "   <isMuted>false</isMuted>\n"
            "   <isSoloed>false</isSoloed>\n"
            "   <pan>" + Decimal(pad.panHundredths / 100.0, "%.2f") + "</pan>\n"
            "   <pitchOffset>0</pitchOffset>\n"
            "   <randomPitchFactor>0</randomPitchFactor>\n"
            "   <gain>" + Decimal(pad.Gain(), "%.6f") + "</gain>\n"
            "   <applyVelocity>false</applyVelocity>\n"
            "   <filterActive>false</filterActive>\n"
            "   <filterCutoff>1</filterCutoff>\n"
            "   <filterResonance>0</filterResonance>\n"
            "   <Attack>0</Attack>\n"
            "   <Decay>0</Decay>\n"
            "   <Sustain>1</Sustain>\n"
            "   <Release>1000</Release>\n"
            "   <muteGroup>" + std::to_string(pad.chokeGroup) + "</muteGroup>\n"
            "   <midiOutChannel>-1</midiOutChannel>\n"
            "   <midiOutNote>" + std::to_string(pad.note) + "</midiOutNote>\n"
            "   <isStopNote>false</isStopNote>\n"
            "   <sampleSelectionAlgo>VELOCITY</sampleSelectionAlgo>\n"
            "   <isHihat>-1</isHihat>\n"
            "   <lower_cc>0</lower_cc>\n"
            "   <higher_cc>127</higher_cc>\n"
            "   <instrumentComponent>\n"
            "    <component_id>0</component_id>\n"
            "    <gain>1</gain>\n";
    for (std::size_t k = 0; k < layers.size(); ++k)
      text += "    <layer>\n"
              "     <filename>" + SampleFileName(pad, k) + "</filename>\n"
              "     <min>" + HydrogenVelocity(layers[k].lowVelocity - 1) + "</min>\n"
              "     <max>" + HydrogenVelocity(layers[k].highVelocity) + "</max>\n"
              "     <gain>1</gain>\n"
              "     <pitch>0</pitch>\n"
              "    </layer>\n";
    text += "   </instrumentComponent>\n"
            "  </instrument>\n";
  }
  text += " </instrumentList>\n</drumkit_info>\n";
  return text;
}

}  // namespace tobrin_cli
