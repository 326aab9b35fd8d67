#include "cli/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/tool_error.h"

namespace tobrin_cli {

std::string ReadTextFile(const std::string& path) {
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
