// The one error type the tool's commands throw: a message for stderr and
// the exit status it stands for.
#pragma once

#include <stdexcept>
#include <string>

namespace tobrin_cli {

inline constexpr int kExitFailure = 1;  // the job failed (files, module, output)
inline constexpr int kExitUsage = 2;    // the command line is wrong

class ToolError : public std::runtime_error {
 public:
  ToolError(const std::string& message, int exitCode) : std::runtime_error(message), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace tobrin_cli
