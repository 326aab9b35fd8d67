// Reads the small text files the tool takes as input.
#pragma once

#include <cstddef>
#include <string>

namespace tobrin::cli {

// Largest input file read; presets and patterns are a few kilobytes.
inline constexpr std::size_t kMaxTextFileBytes = 4 * 1024 * 1024;

// The path that stands for standard input.
inline constexpr char kStandardInput[] = "-";

// The whole content of `path` ("-": standard input, read to its end). Throws
// ToolError (failure) naming the path and the reason when it is missing,
// unreadable, not a regular file (a device or a FIFO, never opened) or
// larger than kMaxTextFileBytes (reading stops there).
std::string ReadTextFile(const std::string& path);

// The name of an input for messages: the path, or "standard input".
std::string InputName(const std::string& path);

}  // namespace tobrin::cli
