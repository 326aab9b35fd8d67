// Writes the bundle's Turtle files from the parameter table and the preset
// files given on the command line:
//   tobrin_lv2_ttl <bundle directory> [--with-ui] [<name>.preset ...]
// --with-ui describes the instrument's window (tobrin_ui.so) too.
// A malformed preset stops it with "<file>:<line>: error: <reason>", exit code 1.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_ttl.h"
#include "lv2/preset_file.h"
#include "lv2/ttl_writer.h"
#include "lv2/ui_ttl.h"

namespace {

// Writes `contents` to `path`; false (with a message) when that fails.
bool WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << contents;
  file.close();
  if (file) return true;
  std::fprintf(stderr, "tobrin_lv2_ttl: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tobrin_lv2_ttl <bundle directory> [--with-ui] [<name>.preset ...]\n");
    return 2;
  }
  const std::string bundle = argv[1];
  const bool withUi = argc > 2 && std::string(argv[2]) == "--with-ui";
  std::vector<tobrin::lv2::PresetSettings> presets;
  try {
    for (int i = withUi ? 3 : 2; i < argc; ++i) presets.push_back(tobrin::lv2::ReadPresetFile(argv[i]));
  } catch (const tobrin::lv2::PresetError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::sort(presets.begin(), presets.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (std::size_t i = 1; i < presets.size(); ++i) {
    if (presets[i].name == presets[i - 1].name) {
      std::fprintf(stderr, "tobrin_lv2_ttl: two presets are called \"%s\"\n", presets[i].name.c_str());
      return 1;
    }
  }
  std::string manifest = tobrin::lv2::ManifestTtl(presets);
  bool written = true;
  for (const tobrin::lv2::KitVariant* kit : tobrin::lv2::kKitVariants) {
    manifest += tobrin::lv2::KitManifestEntry(*kit);
    written = written && WriteFile(bundle + "/" + kit->ttlName, tobrin::lv2::KitPluginTtl(*kit));
  }
  written = written && WriteFile(bundle + "/manifest.ttl", manifest + (withUi ? tobrin::lv2::UiManifestEntry() : "")) &&
                       WriteFile(bundle + "/tobrin.ttl", tobrin::lv2::PluginTtl()) &&
                       WriteFile(bundle + "/presets.ttl", tobrin::lv2::PresetsTtl(presets));
  return written ? 0 : 1;
}
