/*
 * Cuts document text into numbered lines and lines into words with columns counted from 1.
 * SplitLines comes first, then SplitWords on one line, then JoinSpacedSettings where spaces around
 * '=' are allowed. Lines and words are views into the caller's text, so that text must outlive
 * them.
 */
#include "document/text_lines.h"

#include <algorithm>

namespace tobrin::document {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::vector<TextLine> SplitLines(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  std::vector<TextLine> lines;
  int number = 0;
  std::size_t start = 0;
  // The comparison includes the end, so empty text gives one empty line and "a\n" gives two, the
  // second empty.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // "\r\n" is one line end.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    ++number;
    // Comments and trailing spaces are cut from the end only, so columns still count from the
    // start of the line.
    const std::size_t comment = line.find('#');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    lines.push_back({number, line});
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::vector<Word> JoinSpacedSettings(std::string_view line, std::vector<Word> words) {
  std::vector<Word> joined;
  for (const Word& word : words) {
    // Joins around an '=' on either side: "A", "=", "5" first become "A =" and then "A = 5". Words
    // must not be empty.
    const bool continues = !joined.empty() && (joined.back().text.back() == '=' || word.text.front() == '=');
    if (!continues) {
      joined.push_back(word);
      continue;
    }
    Word& last = joined.back();
    // The joined text is cut from the line again, spaces included, so the line must be the one the
    // words were split from.
    const auto start = static_cast<std::size_t>(last.column - 1);
    const auto end = static_cast<std::size_t>(word.column - 1) + word.text.size();
    last.text = line.substr(start, end - start);
  }
  return joined;
}

std::vector<Word> SplitWords(std::string_view line) {
  std::vector<Word> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    if (at >= line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && !IsSpace(line[at])) ++at;
    words.push_back({line.substr(start, at - start), static_cast<int>(start) + 1});
  }
  return words;
}

int FirstColumn(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && IsSpace(line[at])) ++at;
  // A line of spaces only gives the column just past its end.
  return static_cast<int>(at) + 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsName(std::string_view word) {
  const auto nameCharacter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '_';
  };
  return !word.empty() && std::all_of(word.begin(), word.end(), nameCharacter) && !IsDigit(word[0]) &&
         word[0] != '-';
}

}  // namespace tobrin::document
