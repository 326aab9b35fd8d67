/*
 * Reads one setting of the form NAME=VALUE or NAME:GROUP=VALUE and writes it back as text.
 * ParseSetting moves one cursor from left to right, and that cursor's position also gives the
 * column of an error. So each check runs before the cursor passes the character it complains
 * about, or moves the cursor back first.
 */
#include "document/setting.h"

#include <cctype>

namespace tobrin::document {
namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Longest name a setting may have; parameter names are far shorter.
constexpr std::size_t kMaxNameLength = 64;

}  // namespace

// Group 0 means that no group was written, so the label then has no colon; group 2 of a name X
// gives X:2.
std::string Setting::Label() const { return group != 0 ? name + ":" + std::to_string(group) : name; }

std::string Setting::Text() const { return Label() + "=" + std::to_string(value); }

Parsed<Setting> ParseSetting(std::string_view text, const std::string& path, int line, int column,
                             SettingSpacing spacing) {
  std::size_t at = 0;
  // The cursor is captured by reference, so the column is worked out at the failure: column 5 with
  // the cursor at 3 reports 8.
  auto fail = [&](std::string message) {
    return FileError{path, line, column + static_cast<int>(at), std::move(message)};
  };
  auto skipSpaces = [&] {
    if (spacing == SettingSpacing::AroundEquals)
      while (at < text.size() && IsSpace(text[at])) ++at;
  };

  Setting setting;
  setting.line = line;
  setting.column = column;
  if (at >= text.size() || !IsLetter(text[at])) return fail("expected a parameter name (a setting is NAME=VALUE)");
  while (at < text.size() && (IsLetter(text[at]) || IsDigit(text[at]))) {
    if (at >= kMaxNameLength) return fail("parameter name is too long");
    setting.name += text[at++];
  }

  if (at < text.size() && text[at] == ':') {
    ++at;
    if (at >= text.size() || !IsDigit(text[at])) return fail("expected an oscillator group number after ':'");
    const std::size_t groupStart = at;
    int group = 0;
    while (at < text.size() && IsDigit(text[at])) {
      group = group * 10 + (text[at] - '0');
      // Checked after each digit, so a long run of digits stops here before it can overflow; the
      // error points at the first digit.
      if (group > kMaxSettingGroup) {
        at = groupStart;
        return fail("group number is too large");
      }
      ++at;
    }
    // An explicit 0 would look the same as no group at all.
    if (group == 0) {
      at = groupStart;
      return fail("group numbers start at 1");
    }
    setting.group = group;
  }

  skipSpaces();
  if (at >= text.size() || text[at] != '=') {
    // A space can remain here only when the spacing mode does not let skipSpaces pass it.
    if (at < text.size() && IsSpace(text[at])) return fail("expected '=' right after the name (no spaces here)");
    return fail("expected '=' after the parameter name");
  }
  ++at;
  skipSpaces();

  // Taken after the spaces, so a later range error points at the value itself.
  setting.valueColumn = column + static_cast<int>(at);
  if (at < text.size() && text[at] == '-') return fail("expected a value of 0 or more (raw values are not negative)");
  if (at >= text.size() || !IsDigit(text[at])) return fail("expected a decimal value after '='");
  int64_t value = 0;
  while (at < text.size() && IsDigit(text[at])) {
    value = value * 10 + (text[at] - '0');
    if (value > kMaxSettingValue) return fail("value is far too large for any parameter");
    ++at;
  }
  setting.value = value;

  skipSpaces();
  if (at < text.size()) {
    if (text[at] == '.' || text[at] == ',') return fail("expected a whole number (raw values have no fraction)");
    return fail("expected the end of the setting after the value");
  }
  return setting;
}

}  // namespace tobrin::document
