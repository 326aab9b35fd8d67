/*
 * Writes a Pattern back as text in the form the pattern parser reads: version, header lines,
 * voices, then rows. It works before and after BindKit, since pad voices are skipped and
 * unresolved rows are written by pad name.
 */
#include "document/pattern_text.h"

namespace tobrin::document {
namespace {

void AppendSettings(std::string& line, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) line += " " + s.Text();
}

}  // namespace

std::string TempoText(int64_t tempoThousandths) {
  std::string text = std::to_string(tempoThousandths / 1000);
  int64_t fraction = tempoThousandths % 1000;
  if (fraction == 0) return text;
  // For 97050 the fraction is 50, 1050 gives "050", and the result is "97.05". The loop below
  // stops because a nonzero fraction has a nonzero digit.
  std::string digits = std::to_string(1000 + fraction).substr(1);  // three digits, leading zeros kept
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

std::string PatternText(const Pattern& pattern) {
  std::string text = "tobrin-pattern " + std::to_string(kPatternVersion) + "\n";
  text += "tempo " + TempoText(pattern.tempoThousandths) + "\n";
  text += "ticks-per-beat " + std::to_string(pattern.ticksPerBeat) + "\n";
  text += "length " + std::to_string(pattern.length) + "\n";
  text += "loop " + std::to_string(pattern.loops) + "\n";
  if (!pattern.kit.empty()) text += "kit " + pattern.kit + "\n";
  for (const PatternVoice& voice : pattern.voices) {
    // Pad voices come from the kit line; written as voice lines, they would clash with the pads
    // when the kit is bound again.
    if (voice.pad >= 0) continue;
    std::string line = "voice " + voice.name;
    if (!voice.preset.empty()) line += " " + voice.preset;
    AppendSettings(line, voice.settings);
    text += line + "\n";
  }
  if (!pattern.rows.empty()) text += "\n";
  for (const PatternRow& row : pattern.rows) {
    const std::string& name = row.voice < 0 ? row.padName : pattern.voices[static_cast<std::size_t>(row.voice)].name;
    std::string line = std::to_string(row.tick) + " " + name;
    if (row.volume != 0) line += " " + std::to_string(row.volume);
    AppendSettings(line, row.settings);
    text += line + "\n";
  }
  return text;
}

}  // namespace tobrin::document
