/*
 * Reads a decimal number digit by digit into an integer scaled by ten to the power of `decimals`,
 * without floating point, and returns nothing for malformed or too large text.
 */
#include "document/decimal_number.h"

#include "document/text_lines.h"

namespace tobrin::document {

std::optional<int64_t> ParseDecimal(std::string_view text, int decimals, bool signAllowed, int64_t limit) {
  bool negative = false;
  if (signAllowed && !text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty()) return std::nullopt;
  if (point != std::string_view::npos && (fraction.empty() || fraction.size() > static_cast<std::size_t>(decimals)))
    return std::nullopt;
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  int64_t value = 0;
  for (char c : whole) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value * scale > limit) return std::nullopt;  // stops before the product could overflow
  }
  // From here `scale` gives the weight of the next fraction digit: with two decimals, "1.5"
  // becomes 1 × 100, then adds 5 × 10, so 150.
  value *= scale;
  for (char c : fraction) {
    if (!IsDigit(c)) return std::nullopt;
    scale /= 10;
    value += (c - '0') * scale;
  }
  // The fraction can still pass a limit that the whole part only reached.
  if (value > limit) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace tobrin::document
