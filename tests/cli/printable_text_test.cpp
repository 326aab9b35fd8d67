// Text echoed in messages: control bytes and what is not well-formed UTF-8
// become \xNN, characters stay, and a second pass changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/printable_text.h"

namespace tobrin::cli {
namespace {

TEST(Printable, EscapesWhatIsNotAPrintableCharacter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain F1=100", "plain F1=100"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tnewline\nescape\x1b[2J", "tab\\x09newline\\x0Aescape\\x1B[2J"},
      {"del\x7F", "del\\x7F"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                  // é: two bytes
      {"\xE2\x82\xAC \xF0\x9F\x8E\xB5", "\xE2\x82\xAC \xF0\x9F\x8E\xB5"},  // three and four bytes
      {"\xC2\x9B" "31m", "\\xC2\\x9B31m"},                          // U+009B, a C1 control
      {"\xC2\xA0", "\xC2\xA0"},                                    // U+00A0, the first after them
      {"\xFF\xFE", "\\xFF\\xFE"},                                  // never in UTF-8
      {"\xC0\xAF", "\\xC0\\xAF"},                                  // '/' written too long
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},                         // likewise, three bytes
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                         // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                // above U+10FFFF
      {"\xE2\x82" "x", "\\xE2\\x82x"},                            // cut short by another character
      {"end\xE2\x82", "end\\xE2\\x82"},                            // cut short by the end
      {"\x80" "a", "\\x80a"},                                      // a continuation byte alone
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Printable(text), expected) << expected;
    EXPECT_EQ(Printable(Printable(text)), expected) << expected;
  }
}

}  // namespace
}  // namespace tobrin::cli
