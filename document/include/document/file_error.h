// The result of parsing a text file or a command-line setting: either the
// parsed value or one error naming where the input went wrong and what was
// expected there. The parsers never throw for bad input.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tobrin::document {

// Where and why an input was refused. `line` and `column` count from 1 (in
// bytes); a line of 0 means the whole input rather than a place in it.
struct FileError {
  std::string path;
  int line = 0;
  int column = 0;
  std::string message;  // what was expected, or what is wrong

  // "path:line:column: message" ("path: message" without a place, the
  // message alone without a path).
  std::string Text() const {
    if (line <= 0) return path.empty() ? message : path + ": " + message;
    return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
  }
};

// Either a T or a FileError.
template <typename T>
class Parsed {
 public:
  Parsed(T value) : content_(std::move(value)) {}            // NOLINT: implicit by design
  Parsed(FileError error) : content_(std::move(error)) {}    // NOLINT: implicit by design

  bool Ok() const { return std::holds_alternative<T>(content_); }
  const T& Value() const { return std::get<T>(content_); }
  T& Value() { return std::get<T>(content_); }
  const FileError& Error() const { return std::get<FileError>(content_); }

 private:
  std::variant<T, FileError> content_;
};

}  // namespace tobrin::document
