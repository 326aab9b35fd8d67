/*
 * Builds the text files of a sample pack, an SFZ instrument and a Hydrogen drumkit.xml, as strings
 * that the caller writes. Both walk the pads and, within each, the velocity layers, and point at
 * the samples through SampleFileName. Halvings made to keep a sample below full scale are undone
 * by a playback gain, in decibels for SFZ and as a factor for Hydrogen. Names pass through OneLine
 * or XmlText first, so that they cannot break a comment line or the markup.
 */
#include "cli/pack_files.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "instrument/pad_voice.h"
#include "params/machine_rate.h"

namespace tobrin::cli {
namespace {

// `format` must take exactly one double. snprintf uses the decimal point of the C locale, so the
// files count on the "C" numeric locale that a program starts in.
std::string Decimal(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when
// it is not one (bad lead or continuation byte, overlong, surrogate, past
// U+10FFFF).
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  // The cast matters: where char is signed, bytes from 0x80 up would be negative and fail the
  // range tests.
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and leads from 0xF5 up lie past U+10FFFF, so
  // they get 0 here.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // Some leads allow only part of the continuation range. E0 80 80 would be an overlong U+0000, ED
  // A0 80 the surrogate U+D800, and F4 90 80 80 would be U+110000. The length is at least 2 here,
  // so the second byte exists.
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

// `text` as one line of valid UTF-8: control bytes (below 0x20, 0x7F) and
// bytes that are no UTF-8 written as \xNN.
std::string OneLine(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(text, at);
    // Only one byte is escaped before the scan resumes, so a broken sequence does not swallow the
    // character after it: the bytes C3 41 become \xC3 followed by A. A newline becomes \x0A.
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

// Character data or an attribute value for XML: OneLine, then the markup
// characters as entities.
std::string XmlText(const std::string& text) {
  std::string out;
  // Going byte by byte is enough, because the bytes of a multi-byte UTF-8 character are all 0x80
  // or above and never equal a markup character.
  for (char c : OneLine(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Hydrogen picks the layer whose min <= velocity <= max, velocity = MIDI
// velocity / 127 held as a float. Each boundary lies half a velocity step
// beyond the layer's own velocities, so both neighbours' velocities are
// 0.5 / 127 away from it: no rounding of the written decimals or of the
// float comparison can move a velocity to another layer.
std::string HydrogenLowBound(const VelocityLayer& layer) {
  // With layers 1..63 and 64..127 the second starts at 63.5 / 127 = 0.500000, between 63 / 127 =
  // 0.496 and 64 / 127 = 0.504. The lowest layer reaches down to 0.
  return layer.lowVelocity <= 1 ? "0" : Decimal((layer.lowVelocity - 0.5) / 127.0, "%.6f");
}
std::string HydrogenHighBound(const VelocityLayer& layer) {
  // Gives the same number as the low bound of the layer above: (63 + 0.5) / 127 = 0.500000. The
  // top layer reaches up to 1.
  return layer.highVelocity >= 127 ? "1" : Decimal((layer.highVelocity + 0.5) / 127.0, "%.6f");
}

}  // namespace

// Layers count from 0 in the code and from 1 in the name: layer 0 of pad "kick" is kick-v1.wav.
// RunPack names the files it writes through this too, so the samples and both texts stay in step.
std::string SampleFileName(const KitPad& pad, std::size_t layer) {
  return pad.name + "-v" + std::to_string(layer + 1) + ".wav";
}

// Each halving costs 20 log10(2) = 6.02 dB: 0 halvings give 0 dB, 2 give 12.04 dB.
double CompensationDecibels(int halvings) { return 20.0 * std::log10(std::ldexp(1.0, halvings)); }

// `halvings` is either empty, meaning none, or holds one entry per pad and layer, pad by pad, in
// the job order of RunPack. A shorter one would be read past its end.
std::string SfzText(const std::string& kitName, const Kit& kit, const std::vector<VelocityLayer>& layers,
                    const std::vector<int>& halvings) {
  std::string text = "// Tobrin kit '" + OneLine(kitName) + "': " + std::to_string(kit.pads.size()) + " pads, " +
                     std::to_string(layers.size()) + " velocity layers, " + std::to_string(tobrin::kMachineRate) + " Hz mono samples.\n"
                     "// Each sample holds its pad as it sounds at the pad's level; a sample whose pad peaks above\n"
                     "// full scale holds it halved k times and plays back with volume = +6.02 k dB.\n"
                     "// A pad plays one note at a time (a new hit cuts its last one) and a hit cuts the pads of its\n"
                     "// choke group; either cut fades out over 5 ms.\n";
  // Each layer is already rendered at its own Trigger, so amp_veltrack=0 keeps the sampler from
  // scaling by velocity a second time. one_shot plays the sample to its end whatever the note-off
  // does, and 0.005 s is the 5 ms fade.
  text += "<global> amp_veltrack=0 loop_mode=one_shot note_polyphony=1 off_mode=time off_time=0.005 ampeg_release=0.005\n";
  for (std::size_t p = 0; p < kit.pads.size(); ++p) {
    const KitPad& pad = kit.pads[p];
    text += "\n// " + OneLine(pad.name) + " on " + NoteName(pad.note) + "\n";
    for (std::size_t k = 0; k < layers.size(); ++k) {
      // With 3 layers, layer 1 of pad 2 is entry 2 * 3 + 1 = 7.
      const int h = halvings.empty() ? 0 : halvings[p * layers.size() + k];
      // SFZ pan runs from -100 to 100, so the hundredths go in as they are; Hydrogen's runs from
      // -1 to 1, so there they are divided by 100.
      text += "<region> sample=" + SampleFileName(pad, k) + " key=" + std::to_string(pad.note) +
              " lovel=" + std::to_string(layers[k].lowVelocity) + " hivel=" + std::to_string(layers[k].highVelocity) +
              " volume=" + Decimal(CompensationDecibels(h), "%.6f") + " pan=" + std::to_string(pad.panHundredths);
      // Group 0 is what SFZ regions without a group have, so the numbers shift up by one: choke
      // group 0 becomes group=1 off_by=1. Naming the same number in both makes the group's pads
      // cut each other.
      if (pad.chokeGroup >= 0)
        text += " group=" + std::to_string(pad.chokeGroup + 1) + " off_by=" + std::to_string(pad.chokeGroup + 1);
      text += "\n";
    }
  }
  return text;
}

// Takes the same arguments as SfzText, with `halvings` in the same order, so the two files
// describe the same samples.
std::string HydrogenDrumkitText(const std::string& kitName, const Kit& kit, const std::vector<VelocityLayer>& layers,
                                const std::vector<int>& halvings) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<drumkit_info xmlns=\"http://www.hydrogen-music.org/drumkit\">\n"
      " <name>" + XmlText(kitName) + "</name>\n"
      " <author>tobrin pack</author>\n"
      " <info>Rendered from the Tobrin kit '" + XmlText(kitName) + "', " + std::to_string(layers.size()) +
      " velocity layers per pad. Each sample holds its pad as it sounds at the pad's level; a layer whose pad peaks"
      " above full scale holds it halved k times and has the gain 2^k. A pad plays one note at a time (stop note)"
      " and a hit cuts the pads of its mute group, each cut fading out over 5 ms (release).</info>\n"
      " <license></license>\n"
      " <image></image>\n"
      " <imageLicense></imageLicense>\n"
      " <componentList>\n"
      "  <drumkitComponent>\n   <id>0</id>\n   <name>Main</name>\n   <volume>1</volume>\n  </drumkitComponent>\n"
      " </componentList>\n"
      " <instrumentList>\n";
  // Hydrogen counts the release in sample frames, not in seconds as SFZ does.
  const long releaseFrames = tobrin::instrument::kChokeFadeSamples;  // the cut's fade, as the kit player fades
  for (std::size_t p = 0; p < kit.pads.size(); ++p) {
    const KitPad& pad = kit.pads[p];
    // applyVelocity is false for the same reason as amp_veltrack=0 in the SFZ text. Attack and
    // decay 0 with sustain 1 leave the sample unshaped until the release. The choke group goes in
    // unshifted, because Hydrogen marks no mute group with -1 rather than 0.
    text += "  <instrument>\n"
            "   <id>" + std::to_string(p) + "</id>\n"
            "   <name>" + XmlText(pad.name) + "</name>\n"
            "   <volume>1</volume>\n"
            "   <isMuted>false</isMuted>\n"
            "   <isSoloed>false</isSoloed>\n"
            "   <pan>" + Decimal(pad.panHundredths / 100.0, "%.2f") + "</pan>\n"
            "   <pitchOffset>0</pitchOffset>\n"
            "   <randomPitchFactor>0</randomPitchFactor>\n"
            "   <gain>1</gain>\n"
            "   <applyVelocity>false</applyVelocity>\n"
            "   <filterActive>false</filterActive>\n"
            "   <filterCutoff>1</filterCutoff>\n"
            "   <filterResonance>0</filterResonance>\n"
            "   <Attack>0</Attack>\n"
            "   <Decay>0</Decay>\n"
            "   <Sustain>1</Sustain>\n"
            "   <Release>" + std::to_string(releaseFrames) + "</Release>\n"
            "   <muteGroup>" + std::to_string(pad.chokeGroup) + "</muteGroup>\n"
            "   <midiOutChannel>-1</midiOutChannel>\n"
            "   <midiOutNote>" + std::to_string(pad.note) + "</midiOutNote>\n"
            "   <isStopNote>true</isStopNote>\n"
            "   <sampleSelectionAlgo>VELOCITY</sampleSelectionAlgo>\n"
            "   <isHihat>-1</isHihat>\n"
            "   <lower_cc>0</lower_cc>\n"
            "   <higher_cc>127</higher_cc>\n"
            "   <instrumentComponent>\n"
            "    <component_id>0</component_id>\n"
            "    <gain>1</gain>\n";
    for (std::size_t k = 0; k < layers.size(); ++k) {
      const int h = halvings.empty() ? 0 : halvings[p * layers.size() + k];
      // The gain is a plain factor: 2 halvings give 4, where the SFZ text has 12.04 dB. A power of
      // two from 1 up is whole, so no decimals are lost.
      text += "    <layer>\n"
              "     <filename>" + XmlText(SampleFileName(pad, k)) + "</filename>\n"
              "     <min>" + HydrogenLowBound(layers[k]) + "</min>\n"
              "     <max>" + HydrogenHighBound(layers[k]) + "</max>\n"
              "     <gain>" + Decimal(std::ldexp(1.0, h), "%.0f") + "</gain>\n"
              "     <pitch>0</pitch>\n"
              "    </layer>\n";
    }
    text += "   </instrumentComponent>\n"
            "  </instrument>\n";
  }
  text += " </instrumentList>\n</drumkit_info>\n";
  return text;
}

}  // namespace tobrin::cli
