// The one error type the tool's commands throw: a message for stderr and
// the exit status it stands for.
#pragma once

#include <stdexcept>
#include <string>

#include "cli/printable_text.h"

namespace tobrin::cli {

inline constexpr int kExitFailure = 1;  // the job failed (files, module, output)
inline constexpr int kExitUsage = 2;    // the command line is wrong

// The message is kept printable (see Printable): a NUL byte or invalid
// UTF-8 from a file shows as \xNN instead of cutting the text short.
class ToolError : public std::runtime_error {
 public:
  ToolError(const std::string& message, int exitCode) : std::runtime_error(Printable(message)), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace tobrin::cli
