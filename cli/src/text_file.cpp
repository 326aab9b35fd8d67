#include "cli/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/tool_error.h"

namespace tobrin_cli {

std::string InputName(const std::string& path) { return path == kStandardInput ? "standard input" : path; }

std::string ReadTextFile(const std::string& path) {
  if (path == kStandardInput) {
    std::string content;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ToolError(std::string("cannot read standard input: ") + std::strerror(errno), kExitFailure);
      if (got == 0) return content;
      content.append(buffer, static_cast<std::size_t>(got));
      if (content.size() > kMaxTextFileBytes)
        throw ToolError("cannot read standard input: larger than " + std::to_string(kMaxTextFileBytes) + " bytes",
                        kExitFailure);
    }
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw ToolError("cannot read '" + path + "': " + std::strerror(errno), kExitFailure);
  if (!S_ISREG(info.st_mode)) throw ToolError("cannot read '" + path + "': not a regular file", kExitFailure);
  if (static_cast<std::size_t>(info.st_size) > kMaxTextFileBytes)
    throw ToolError("cannot read '" + path + "': larger than " + std::to_string(kMaxTextFileBytes) + " bytes",
                    kExitFailure);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError("cannot read '" + path + "': " + std::strerror(errno), kExitFailure);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw ToolError("cannot read '" + path + "': read error", kExitFailure);
  return content.str();
}

}  // namespace tobrin_cli
