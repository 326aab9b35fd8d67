/*
 * Writes a kit as text, a header line and then one line per pad, along with the short decimal
 * numbers that text uses. Level, pan, choke and sound values are left out where they equal their
 * defaults, so a plain pad is just its name and note.
 */
#include "lv2ui/kit_text.h"

#include <cmath>
#include <cstdlib>

#include "document/kit_file.h"
#include "document/parameter_list.h"
#include "params/parameter_table.h"

namespace tobrin::ui {

// The sign comes from the input, not from the whole part, which is 0 for small values: -5 gives
// "-0.05", -250 gives "-2.5" and 300 gives "3".
std::string HundredthsText(int hundredths) {
  const int whole = std::abs(hundredths) / 100, part = std::abs(hundredths) % 100;
  std::string text = (hundredths < 0 ? "-" : "") + std::to_string(whole);
  if (part != 0) {
    text += '.';
    text += static_cast<char>('0' + part / 10);
    if (part % 10 != 0) text += static_cast<char>('0' + part % 10);
  }
  return text;
}

std::string KitText(const std::vector<KitPadInfo>& pads, const std::string& comment) {
  namespace doc = tobrin::document;
  const doc::ParameterList& parameters = doc::TableParameters();
  std::string text;
  // Cut at the first line break, as the rest would otherwise stand outside the "#" line.
  if (!comment.empty()) text += "# " + comment.substr(0, comment.find_first_of("\r\n")) + "\n";
  text += "tobrin-kit " + std::to_string(doc::kKitVersion) + "\n";
  for (const KitPadInfo& pad : pads) {
    text += "pad " + pad.name + " " + doc::NoteName(pad.note);
    for (const doc::ParameterSpec& p : parameters) {
      const auto index = static_cast<std::size_t>(p.index);
      if (index == kTriggerIndex || index >= pad.values.size() || pad.values[index] == p.defaultValue) continue;
      text += " " + doc::ParameterLabel(parameters, p.index) + "=" + std::to_string(pad.values[index]);
    }
    // Rounded before the zero test, so a level of 0.004 dB counts as 0 and is not written.
    const int level = static_cast<int>(std::lround(pad.levelDb * 100.0f));
    const int pan = static_cast<int>(std::lround(pad.pan * 100.0f));
    if (level != 0) text += " level " + HundredthsText(level);
    if (pan != 0) text += " pan " + HundredthsText(pan);
    if (!pad.choke.empty()) text += " choke " + pad.choke;
    text += "\n";
  }
  return text;
}

}  // namespace tobrin::ui
