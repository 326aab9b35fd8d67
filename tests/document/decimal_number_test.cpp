// Decimal numbers: exact scaled values, the sign and fraction rules, and
// limits that hold without overflow.
#include <gtest/gtest.h>

#include <optional>

#include "document/decimal_number.h"

namespace tobrin::document {
namespace {

TEST(ParseDecimal, ReadsExactlyOrRefuses) {
  const struct {
    const char* text;
    int decimals;
    bool sign;
    int64_t limit;
    std::optional<int64_t> value;
  } cases[] = {
      {"120", 3, false, 999000, 120000},
      {"97.5", 3, false, 999000, 97500},
      {"97.125", 3, false, 999000, 97125},
      {"97.1250", 3, false, 999000, std::nullopt},  // more decimals than allowed
      {"97.", 3, false, 999000, std::nullopt},
      {".5", 3, false, 999000, std::nullopt},
      {"-3", 2, true, 6000, -300},
      {"+1.5", 2, true, 6000, 150},
      {"-3", 2, false, 6000, std::nullopt},
      {"--3", 2, true, 6000, std::nullopt},
      {"60.01", 2, true, 6000, std::nullopt},  // over the limit by one hundredth
      {"60", 2, true, 6000, 6000},
      {"1e3", 0, false, 100000, std::nullopt},
      {"0x10", 0, false, 100000, std::nullopt},
      {" 1", 0, false, 100000, std::nullopt},
      {"", 0, false, 100000, std::nullopt},
      {"99999999999999999999999", 0, false, 255, std::nullopt},  // no overflow on the way
      {"00000000000000000000042", 0, false, 255, 42},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text, c.decimals, c.sign, c.limit), c.value) << c.text;
}

}  // namespace
}  // namespace tobrin::document
