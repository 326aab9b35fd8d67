// `tobrin info`: the module's description and parameter table.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/module_loading.h"
#include "cli/module_voice.h"

namespace tobrin::cli {
namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char character : text) {
    // As a signed char, a byte above 0x7f would be negative and wrongly fall into the control
    // character branch.
    const auto c = static_cast<unsigned char>(character);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // An escape takes six characters and the closing NUL, so 8 bytes are enough.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one.
std::string Or(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

int RunInfo(const InfoOptions& options) {
  auto module = LoadModule(options.modulePath);
  auto instance = module->CreateInstance();
  instance->Setup();  // ValueText may rely on the module's set-up state
  const tobrin::machine_host::abi::DescriptionRecord& d = module->Description();
  const auto& parameters = module->Parameters();
  const ParameterList list = ModuleParameters(*module);

  if (options.json) {
    std::printf("{\n  \"module\": %s,\n  \"fullName\": %s,\n  \"shortName\": %s,\n  \"author\": %s,\n"
                "  \"blockSize\": %zu,\n  \"parameters\": [\n",
                JsonString(module->Path()).c_str(), JsonString(Or(d.fullName)).c_str(),
                JsonString(Or(d.shortName)).c_str(), JsonString(Or(d.author)).c_str(), module->BlockSize());
    for (const tobrin::machine_host::Parameter& p : parameters) {
      // A default without a text is printed as null, which keeps it apart from an empty text; the
      // table below shows both as blank.
      const std::optional<std::string> text = instance->ValueText(p.index, p.defaultValue);
      // The comma depends on the indexes running from 0 in list order: with three parameters, 0
      // and 1 are followed by a comma and 2 is not.
      std::printf("    {\"index\": %d, \"name\": %s, \"setting\": %s, \"description\": %s, \"kind\": %d, "
                  "\"offset\": %zu, \"minimum\": %d, \"maximum\": %d, \"noValue\": %d, \"default\": %d, "
                  "\"defaultText\": %s}%s\n",
                  p.index, JsonString(p.name).c_str(), JsonString(ParameterLabel(list, p.index)).c_str(),
                  JsonString(p.description).c_str(), p.kind, p.offset, p.minimum, p.maximum, p.noValue,
                  p.defaultValue, text ? JsonString(*text).c_str() : "null",
                  p.index + 1 < static_cast<int>(parameters.size()) ? "," : "");
    }
    std::printf("  ]\n}\n");
    return 0;
  }

  std::printf("%s (%s) by %s\nmodule %s, %zu parameters, %zu-byte parameter block\n\n", Or(d.fullName).c_str(),
              Or(d.shortName).c_str(), d.author != nullptr ? d.author : "?", module->Path().c_str(), parameters.size(),
              module->BlockSize());
  // Columns as wide as their widest entry.
  std::vector<std::vector<std::string>> rows{
      {"index", "name", "setting", "description", "range", "no-value", "default", "default text"}};
  for (const tobrin::machine_host::Parameter& p : parameters) {
    const std::optional<std::string> text = instance->ValueText(p.index, p.defaultValue);
    rows.push_back({std::to_string(p.index), p.name, ParameterLabel(list, p.index), p.description,
                    std::to_string(p.minimum) + ".." + std::to_string(p.maximum), std::to_string(p.noValue),
                    std::to_string(p.defaultValue), text.value_or("")});
  }
  // One entry per column, in the order of the header row. Its size also sets the number of widths,
  // so a new column needs an entry here, in the header and in each parameter's row.
  const std::vector<bool> rightAligned{true, false, false, false, true, true, true, false};
  std::vector<std::size_t> widths(rightAligned.size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Cannot go below zero, because widths[c] is the maximum over these same rows, the header
      // included.
      const std::string padding(widths[c] - row[c].size(), ' ');
      if (c > 0) line += "  ";
      // Numbers are padded on the left and text on the right, except in the last column, where
      // padding would only add trailing blanks.
      line += rightAligned[c] ? padding + row[c] : (c + 1 < row.size() ? row[c] + padding : row[c]);
    }
    // Drops the blanks left when the last columns are empty. For a line of blanks only,
    // find_last_not_of gives npos, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace tobrin::cli
