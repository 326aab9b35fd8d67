#include "cli/option_numbers.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/printable_text.h"
#include "document/decimal_number.h"
#include "cli/tool_error.h"

namespace tobrin::cli {
namespace {

bool AllDigits(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The largest whole value an option is read up to (twelve digits), and the
// most nanoseconds (10^8 s): beyond any limit an option has.
constexpr int64_t kLargestWhole = 999999999999;
constexpr int64_t kLargestNanoseconds = 100000000000000000;

[[noreturn]] void NotANumber(const std::string& option, const std::string& text, const char* what) {
  throw ToolError(option + ": not " + what + ": '" + Printable(text) + "'", kExitUsage);
}

}  // namespace

int64_t ParseWholeOption(const std::string& option, const std::string& text, int64_t minimum, int64_t maximum) {
  const std::optional<int64_t> value = tobrin::document::ParseDecimal(text, 0, false, kLargestWhole);
  if (!value) {
    if (!AllDigits(text, 0, text.size())) NotANumber(option, text, "a number");
    throw ToolError(option + ": " + text.substr(0, 12) + "... is far out of range", kExitUsage);
  }
  if (*value < minimum || *value > maximum)
    throw ToolError(option + ": " + text + " is out of range: expected " + std::to_string(minimum) + " to " +
                        std::to_string(maximum),
                    kExitUsage);
  return *value;
}

double ParseSecondsOption(const std::string& option, const std::string& text, double maximum) {
  // Nanoseconds, exact; one division then rounds to the double nearest the
  // decimal written, as reading the text as a double would.
  const std::optional<int64_t> nanoseconds = tobrin::document::ParseDecimal(text, 9, false, kLargestNanoseconds);
  if (!nanoseconds) NotANumber(option, text, "a number of seconds");
  const double value = static_cast<double>(*nanoseconds) / 1e9;
  if (!(value > 0) || value > maximum) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", maximum);
    throw ToolError(option + ": " + text + " is out of range: expected above 0 and at most " + limit, kExitUsage);
  }
  return value;
}

}  // namespace tobrin::cli
