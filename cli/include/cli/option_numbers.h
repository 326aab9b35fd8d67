// Numbers given as option values, read by the same rule as settings:
// plain decimal digits, no sign, no 0x, no exponent.
#pragma once

#include <cstdint>
#include <string>

namespace tobrin::cli {

// `text` as a whole number from `minimum` to `maximum`. Throws ToolError
// (usage): "--volume: not a number: 'abc'", "--volume: 300 is out of range:
// expected 1 to 255".
int64_t ParseWholeOption(const std::string& option, const std::string& text, int64_t minimum, int64_t maximum);

// `text` as decimal seconds (digits, optionally a point and more digits)
// above 0 and at most `maximum`. Throws ToolError (usage) as above.
double ParseSecondsOption(const std::string& option, const std::string& text, double maximum);

}  // namespace tobrin::cli
