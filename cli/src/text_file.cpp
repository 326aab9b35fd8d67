/*
 * Reads a whole text input, a file or standard input, up to kMaxTextFileBytes, and turns a refusal
 * into a ToolError.
 */
#include "cli/text_file.h"

#include <unistd.h>

#include <utility>

#include "cli/tool_error.h"
#include "document_files/bounded_file.h"

namespace tobrin::cli {

std::string InputName(const std::string& path) { return path == kStandardInput ? "standard input" : path; }

std::string ReadTextFile(const std::string& path) {
  const bool standardInput = path == kStandardInput;
  tobrin::document::Parsed<std::string> read =
      standardInput ? tobrin::document::ReadBoundedStream(STDIN_FILENO, InputName(path), kMaxTextFileBytes)
                    : tobrin::document::ReadBoundedFile(path, kMaxTextFileBytes);
  if (!read.Ok()) {
    // Only real paths are quoted, so that standard input does not look like a file of that name.
    const std::string name = standardInput ? InputName(path) : "'" + path + "'";
    throw ToolError("cannot read " + name + ": " + read.Error().message, kExitFailure);
  }
  // Value() refers into the local result; without the move the whole text would be copied.
  return std::move(read.Value());
}

}  // namespace tobrin::cli
