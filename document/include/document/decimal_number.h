// Decimal numbers as users write them, in files and on the command line:
// digits, optionally a '.' followed by at least one and at most `decimals`
// digits, and where allowed one leading '+' or '-'. No exponent, no spaces,
// no other bases. The value is exact: scaled by 10^decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tobrin::document {

// The value `text` writes, times 10^`decimals` (0..9), if it is such a
// number whose scaled magnitude is at most `limit` (at most 10^17);
// nothing otherwise.
std::optional<int64_t> ParseDecimal(std::string_view text, int decimals, bool signAllowed, int64_t limit);

}  // namespace tobrin::document
