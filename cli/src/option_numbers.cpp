#include "cli/option_numbers.h"

#include <cstdio>
#include <cstdlib>

#include "cli/printable_text.h"
#include "cli/tool_error.h"

namespace tobrin_cli {
namespace {

bool AllDigits(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

[[noreturn]] void NotANumber(const std::string& option, const std::string& text, const char* what) {
  throw ToolError(option + ": not " + what + ": '" + Printable(text) + "'", kExitUsage);
}

}  // namespace

int64_t ParseWholeOption(const std::string& option, const std::string& text, int64_t minimum, int64_t maximum) {
  if (!AllDigits(text, 0, text.size())) NotANumber(option, text, "a number");
  if (text.size() > 12) throw ToolError(option + ": " + text.substr(0, 12) + "... is far out of range", kExitUsage);
  const int64_t value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < minimum || value > maximum)
    throw ToolError(option + ": " + text + " is out of range: expected " + std::to_string(minimum) + " to " +
                        std::to_string(maximum),
                    kExitUsage);
  return value;
}

double ParseSecondsOption(const std::string& option, const std::string& text, double maximum) {
  const std::size_t point = text.find('.');
  const bool plain = point == std::string::npos ? AllDigits(text, 0, text.size())
                                                : AllDigits(text, 0, point) && AllDigits(text, point + 1, text.size());
  if (!plain || text.size() > 20) NotANumber(option, text, "a number of seconds");
  const double value = std::strtod(text.c_str(), nullptr);
  if (!(value > 0) || value > maximum) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", maximum);
    throw ToolError(option + ": " + text + " is out of range: expected above 0 and at most " + limit, kExitUsage);
  }
  return value;
}

}  // namespace tobrin_cli
