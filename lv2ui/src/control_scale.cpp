/*
 * Turns control values into positions, steps and text, and typed text back into values. The table
 * of controls is built once from the plugin's ports and the parameter table, and the other
 * functions choose what to do by an entry's kind. Warp gives each kind its scale; PositionOf,
 * ValueAt and StepValue work through it, so positions and steps agree. A value passed in for a
 * position, a step or a text goes through Quantize first, so an out-of-range number or NaN still
 * gives a result on the scale.
 */
#include "lv2ui/control_scale.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "document/kit_file.h"
#include "engine/fade.h"
#include "lv2/output_level.h"
#include "lv2/port_layout.h"
#include "module/value_text.h"
#include "params/parameter_table.h"

namespace tobrin::ui {

namespace {

constexpr double kMachineRate = 44100.0;
constexpr double kLevelStepDb = 0.1;
// Both steps are fractions of the whole scale: 100 coarse or 1000 fine ones go from end to end,
// unless StepValue has to take its least step instead.
constexpr double kCoarseStep = 0.01;
constexpr double kFineStep = 0.001;

// The groups follow one another from parameter 1 on, so the remainder is the field's place within
// its group, whichever oscillator it belongs to. Parameter 0 must not be passed: the unsigned
// subtraction would wrap round.
ControlKind KindOf(std::size_t parameter) {
  const auto field = static_cast<GroupField>((parameter - 1) % kParametersPerGroup);
  switch (field) {
    case GroupField::StartFrequency: return ControlKind::Frequency;
    case GroupField::SweepSteepness: return ControlKind::SweepSteepness;
    case GroupField::SweepMultiplier: return ControlKind::SweepMultiplier;
    case GroupField::Amplitude: return ControlKind::Amplitude;
    case GroupField::FadeStart:
    case GroupField::FadeEnd: return ControlKind::FadePoint;
    case GroupField::FadeLength: return ControlKind::FadeLength;
    case GroupField::Selector: return ControlKind::Selector;
  }
  return ControlKind::FadePoint;
}

// The order is a contract: the parameter controls come first, as ControlForParameter indexes them,
// and the level comes last, where LevelControl looks for it.
std::vector<ControlSpec> BuildControls() {
  std::vector<ControlSpec> controls;
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    const std::size_t parameter = lv2::ControlParameterIndex(control);
    const ParameterInfo& info = kParameters[parameter];
    std::string label = lv2::ControlLabel(control);
    const std::size_t colon = label.find(": ");
    // Cuts a prefix such as "A: " from "A: B", leaving "B"; a label without one is used whole. It
    // must be cut before the label is moved into the entry below.
    std::string shortLabel = colon == std::string::npos ? label : label.substr(colon + 2);
    controls.push_back({lv2::ControlPortIndex(control), KindOf(parameter), parameter, info.oscillator, double(info.minimum),
                        double(info.maximum), double(info.defaultValue), std::move(label), std::move(shortLabel)});
  }
  // The level has no parameter behind it, so its parameter and oscillator are fillers; tell it by
  // its kind, not by these.
  controls.push_back({lv2::kLevelPort, ControlKind::OutputLevel, 0, 0, double(lv2::kLevelMinimumDb),
                      double(lv2::kLevelMaximumDb), double(lv2::kLevelDefaultDb), lv2::kLevelLabel, "Level"});
  return controls;
}

// Decibels below the largest amplitude: the maximum gives 0 dB, half of it about -6.0 dB. Zero
// would give minus infinity, so callers handle values below 1 themselves.
double AmplitudeDb(double value) {
  return 20.0 * std::log10(value / double(kParameters[GroupParameterIndex(1, GroupField::Amplitude)].maximum));
}

double FadeSeconds(double value) {
  return double(fadeLengthSamples(static_cast<uint32_t>(value))) / kMachineRate;
}

// The scale's warp: strictly increasing in the value, the position linear in it.
double Warp(const ControlSpec& control, double value) {
  // A logarithm makes equal distances equal ratios: 100 to 200 Hz takes as much room as 200 to 400
  // Hz. The ranges of these kinds must therefore start above 0.
  switch (control.kind) {
    case ControlKind::Frequency:
    case ControlKind::SweepSteepness:
    case ControlKind::SweepMultiplier: return std::log(value);
    case ControlKind::Amplitude:
      // "off" one 6 dB step below the quietest level.
      return value < 1.0 ? AmplitudeDb(1.0) - 6.0 : AmplitudeDb(value);
    // The scale follows the fade's duration, not the parameter's number, so ParseValue can aim at
    // a typed time directly.
    case ControlKind::FadeLength: return std::log(FadeSeconds(value));
    case ControlKind::FadePoint:
    case ControlKind::Selector:
    case ControlKind::OutputLevel: return value;
  }
  return value;
}

bool IsWhole(const ControlSpec& control) { return control.kind != ControlKind::OutputLevel; }

std::string Trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A decimal number followed by nothing but `unit` (any case, spaces
// between allowed, the unit optional).
std::optional<double> Number(const std::string& text, std::string_view unit) {
  double value = 0.0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars takes no leading plus sign, so it is skipped here.
  if (begin != end && *begin == '+') ++begin;
  const auto [rest, error] = std::from_chars(begin, end, value);
  // from_chars also reads "inf" and "nan", which no control can hold.
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  const std::string tail = Lower(Trim(std::string_view(rest, static_cast<std::size_t>(end - rest))));
  if (!tail.empty() && tail != Lower(std::string(unit))) return std::nullopt;
  return value;
}

// The whole value in range whose warp lies nearest to `target`.
double NearestWhole(const ControlSpec& control, double target) {
  // Bisects between the range's ends, which works only because Warp is increasing, and stops at
  // two neighbours. With a linear warp over 0 to 7 and a target of 2.4, the pair narrows to 0 and
  // 3, 1 and 3, then 2 and 3, and 2 is nearer. A target beyond an end gives that end; a tie goes
  // to the lower value.
  double low = control.minimum, high = control.maximum;
  while (high - low > 1.0) {
    const double middle = std::floor((low + high) / 2.0);
    (Warp(control, middle) < target ? low : high) = middle;
  }
  return std::abs(Warp(control, low) - target) <= std::abs(Warp(control, high) - target) ? low : high;
}

}  // namespace

// Built at the first call and never changed, so references and pointers to its entries stay valid
// while the program runs.
const std::vector<ControlSpec>& Controls() {
  static const std::vector<ControlSpec> controls = BuildControls();
  return controls;
}

const ControlSpec* ControlForPort(uint32_t port) {
  for (const ControlSpec& control : Controls())
    if (control.port == port) return &control;
  return nullptr;
}

const ControlSpec& ControlForParameter(std::size_t parameter) { return Controls()[lv2::ParameterControlIndex(parameter)]; }

const ControlSpec& LevelControl() { return Controls().back(); }

double Quantize(const ControlSpec& control, double value) {
  // NaN has to go first, because clamp would let it through.
  if (std::isnan(value)) return control.defaultValue;
  value = std::clamp(value, control.minimum, control.maximum);
  if (IsWhole(control)) return std::nearbyint(value);
  // Rounds to tenths, so -3.14 becomes -3.1. The second clamp is needed because multiplying back
  // by 0.1 may land a hair beyond a limit.
  return std::clamp(std::nearbyint(value / kLevelStepDb) * kLevelStepDb, control.minimum, control.maximum);
}

double PositionOf(const ControlSpec& control, double value) {
  const double low = Warp(control, control.minimum), high = Warp(control, control.maximum);
  // The outer clamp only absorbs rounding errors at the ends, as the quantized value is already in
  // range.
  return std::clamp((Warp(control, Quantize(control, value)) - low) / (high - low), 0.0, 1.0);
}

// The inverse of PositionOf, up to the nearest value the control can hold. On a frequency scale
// from 100 to 10000 Hz, position 0.5 gives 1000 Hz, the geometric middle.
double ValueAt(const ControlSpec& control, double position) {
  position = std::clamp(position, 0.0, 1.0);
  const double low = Warp(control, control.minimum), high = Warp(control, control.maximum);
  const double target = low + position * (high - low);
  // The level's warp is the value itself, so the target needs no search.
  if (!IsWhole(control)) return Quantize(control, target);
  return NearestWhole(control, target);
}

double StepValue(const ControlSpec& control, double value, int steps, bool fine) {
  value = Quantize(control, value);
  if (steps == 0) return value;
  // Selector choices are stepped one by one, as a hundredth of the scale would mean nothing there.
  if (control.kind == ControlKind::Selector) return Quantize(control, value + steps);
  const double moved = ValueAt(control, PositionOf(control, value) + steps * (fine ? kFineStep : kCoarseStep));
  // A step must not get stuck where the scale is denser than whole values. On a scale from 20 to
  // 20000 Hz, a fine step up from 20 aims at about 20.14, which rounds back to 20, so 21 is taken
  // instead. At the ends Quantize holds the value in range.
  const double least = IsWhole(control) ? 1.0 : kLevelStepDb;
  if (steps > 0 && moved < value + least) return Quantize(control, value + least);
  if (steps < 0 && moved > value - least) return Quantize(control, value - least);
  return moved;
}

std::string ValueText(const ControlSpec& control, double value) {
  value = Quantize(control, value);
  char text[32];
  switch (control.kind) {
    case ControlKind::Frequency: std::snprintf(text, sizeof text, "%.0f Hz", value); return text;
    case ControlKind::Amplitude:
      if (value < 1.0) return "off";
      std::snprintf(text, sizeof text, "%.1f dB", AmplitudeDb(value) + 0.0);
      return text;
    // A level just below zero quantizes to negative zero; adding 0.0 makes it print as "0.0 dB"
    // without a minus sign.
    case ControlKind::OutputLevel: std::snprintf(text, sizeof text, "%.1f dB", value + 0.0); return text;
    case ControlKind::FadeLength:
    case ControlKind::Selector: {
      // The parameter's own text is preferred; without one the value is printed as a plain number
      // below.
      const char* own = ParameterValueText(static_cast<int32_t>(control.parameter), static_cast<int32_t>(value));
      if (own != nullptr) return own;
      break;
    }
    case ControlKind::SweepSteepness:
    case ControlKind::SweepMultiplier:
    case ControlKind::FadePoint: break;
  }
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// The nearest note's name with the deviation in cents: 450 Hz lies 0.39 semitones above note 69,
// so it reads as that note's name and " +39c". Zero, negative or NaN frequencies, and those
// outside notes 0 to 127, give an empty text.
std::string NoteText(double hertz) {
  if (!(hertz > 0.0)) return "";
  const double note = 69.0 + 12.0 * std::log2(hertz / 440.0);
  const double nearest = std::nearbyint(note);
  if (nearest < 0.0 || nearest > 127.0) return "";
  const int cents = static_cast<int>(std::nearbyint((note - nearest) * 100.0));
  std::string text = tobrin::document::NoteName(static_cast<int>(nearest));
  if (cents != 0) text += (cents > 0 ? " +" : " ") + std::to_string(cents) + "c";
  return text;
}

// Empty or unreadable text gives nothing, while a readable number beyond the range is pulled to
// the nearest end, not refused.
std::optional<double> ParseValue(const ControlSpec& control, std::string_view typed) {
  const std::string text = Trim(typed);
  if (text.empty()) return std::nullopt;
  switch (control.kind) {
    case ControlKind::Frequency: {
      if (const auto note = tobrin::document::ParseNote(text)) {
        // Only text that starts with a letter counts as a note, so a bare "60" means 60 Hz and not
        // note 60.
        if (std::isalpha(static_cast<unsigned char>(text[0])) != 0)
          return Quantize(control, 440.0 * std::exp2((*note - 69) / 12.0));
      }
      if (const auto khz = Number(text, "kHz")) {
        // Number treats the unit as optional, so "2" also gets this far; the unit must really be
        // there before the number is multiplied by 1000.
        if (Lower(text).find("khz") != std::string::npos) return Quantize(control, *khz * 1000.0);
      }
      if (const auto hz = Number(text, "Hz")) return Quantize(control, *hz);
      return std::nullopt;
    }
    case ControlKind::Amplitude: {
      if (Lower(text) == "off") return 0.0;
      const auto db = Number(text, "dB");
      if (!db) return std::nullopt;
      // Anything above 0 dB counts as 0 dB, the maximum. With a maximum of 127, -6 dB gives 63.65
      // and so 64; a very low level rounds to 0, which is "off".
      return Quantize(control, std::nearbyint(control.maximum * std::pow(10.0, std::min(*db, 0.0) / 20.0)));
    }
    case ControlKind::OutputLevel: {
      const auto db = Number(text, "dB");
      return db ? std::optional<double>(Quantize(control, *db)) : std::nullopt;
    }
    case ControlKind::FadeLength: {
      const auto seconds = Number(text, "s");
      if (!seconds || !(*seconds > 0.0)) return std::nullopt;
      // The logarithm of the seconds is this kind's warp, so it can be the search's target as it
      // is. Zero and negative times have no logarithm and were refused above.
      return NearestWhole(control, std::log(*seconds));
    }
    case ControlKind::Selector:
      // Compares with the text shown for each choice, ignoring case; if none matches, a plain
      // number is still accepted below.
      for (double value = control.minimum; value <= control.maximum; value += 1.0) {
        if (Lower(ValueText(control, value)) == Lower(text)) return value;
      }
      break;
    case ControlKind::SweepSteepness:
    case ControlKind::SweepMultiplier:
    case ControlKind::FadePoint: break;
  }
  const auto number = Number(text, "");
  return number ? std::optional<double>(Quantize(control, *number)) : std::nullopt;
}

}  // namespace tobrin::ui
