// Reads the small text files the tool takes as input.
#pragma once

#include <cstddef>
#include <string>

namespace tobrin_cli {

// Largest input file read; presets and patterns are a few kilobytes.
inline constexpr std::size_t kMaxTextFileBytes = 4 * 1024 * 1024;

// The whole content of `path`. Throws ToolError (failure) naming the path and
// the reason when it is missing, unreadable, not a regular file or too large.
std::string ReadTextFile(const std::string& path);

}  // namespace tobrin_cli
