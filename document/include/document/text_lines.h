// Splits a text file into lines with their comments removed, for the
// line-oriented file parsers.
#pragma once

#include <string_view>
#include <vector>

namespace tobrin::document {

struct TextLine {
  int number = 0;          // 1-based
  std::string_view text;   // without its comment and without trailing spaces
};

// Every line of `text` ("\n", "\r\n" or a lone "\r" ends a line; a UTF-8
// byte-order mark at the start is dropped) with everything from '#' on
// removed and trailing spaces trimmed. Blank lines are kept (as empty
// texts) so that numbering stays right.
std::vector<TextLine> SplitLines(std::string_view text);

// A whitespace-separated word of a line and the 1-based column it starts at.
struct Word {
  std::string_view text;
  int column = 0;
};

// The words of one line, in order.
std::vector<Word> SplitWords(std::string_view line);

// `words` of `line` with those that spaces around '=' split apart ("F1",
// "=", "300"; "F1", "=300"; "F1=", "300") joined back into one setting, as
// presets write them.
std::vector<Word> JoinSpacedSettings(std::string_view line, std::vector<Word> words);

// The column (1-based) where the first non-space character of `line` stands.
int FirstColumn(std::string_view line);

// Whether `c` is a decimal digit.
bool IsDigit(char c);

// Whether `word` is a name a file may give a voice or a pad: letters,
// digits, '-' and '_', starting with a letter or '_'.
bool IsName(std::string_view word);

}  // namespace tobrin::document
