// `tobrin presets`: the shipped presets with the first line of their
// description (the file's first comment).
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/preset_lookup.h"
#include "cli/text_file.h"

namespace tobrin::cli {
namespace {

// The first sentence of a preset file's opening comment, without its '#'s.
std::string Description(const std::string& path) {
  const std::string text = ReadTextFile(path);
  std::string comment;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] != '#') {
      if (!comment.empty()) break;
      continue;
    }
    const std::size_t words = line.find_first_not_of("# \t", first);
    if (words == std::string::npos) continue;
    line.erase(0, words);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    comment += (comment.empty() ? "" : " ") + line;
    const std::size_t stop = comment.find(". ");
    if (stop != std::string::npos) return comment.substr(0, stop + 1);
  }
  return comment;
}

}  // namespace

int RunPresets() {
  for (const std::string& name : ShippedPresetNames())
    std::printf("%-16s %s\n", name.c_str(), Description(PresetPath(name, "")).c_str());
  return 0;
}

}  // namespace tobrin::cli
