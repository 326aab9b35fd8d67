// Writes the golden set: plays every render on the literal model and
// prints one line per render (golden_renders.h). Run by hand after a
// deliberate change of the sound, then commit the file:
//   tobrin_golden_generate PRESET_FOLDER OUTPUT_FILE
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "document/parameter_list.h"
#include "document/preset_file.h"
#include "document/setting_resolver.h"
#include "test_support/reference_machine.h"
#include "tests/golden/golden_renders.h"

namespace tobrin::golden {
namespace {

constexpr int kSessions = 300;
constexpr int kOperationsPerSession = 400;
// Preset notes at the quietest, a middle and the loudest volume, each in
// its own call size.
constexpr struct {
  uint32_t volume;
  int32_t frames;
} kPresetVolumes[] = {{1, 97}, {128, 256}, {255, 1023}};

class ModelPlayer : public Player {
 public:
  void Setup() override { model_.Setup(); }
  void Apply(const ParameterBlock& block) override { model_.ApplyParameters(block.bytes); }
  bool Render(float* buffer, int32_t count) override { return model_.Render(buffer, count); }
  void Halt() override { model_.Halt(); }

 private:
  reference::ReferenceMachine model_;
};

class ModelMaker : public PlayerMaker {
 public:
  std::unique_ptr<Player> Make() override { return std::make_unique<ModelPlayer>(); }
};

// Every parameter at its default, the trigger field at its no-value mark.
ParameterBlock DefaultsBlock() {
  ParameterBlock block{};
  ClearParameterBlock(block);
  for (std::size_t i = 1; i < kParameterCount; ++i) WriteParameter(block, i, static_cast<uint32_t>(kParameters[i].defaultValue));
  return block;
}

// The defaults with the preset's settings over them, as the tool plays it.
ParameterBlock PresetBlock(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read preset '" + file.string() + "'");
  std::stringstream text;
  text << in.rdbuf();
  const auto preset = tobrin::document::ParsePreset(text.str(), file.string());
  if (!preset.Ok()) throw std::runtime_error(preset.Error().Text());
  const auto resolved =
      tobrin::document::ResolveSettings(tobrin::document::TableParameters(), preset.Value().settings, file.string());
  if (!resolved.Ok()) throw std::runtime_error(resolved.Error().Text());
  ParameterBlock block = DefaultsBlock();
  for (const auto& setting : resolved.Value())
    WriteParameter(block, static_cast<std::size_t>(setting.index), static_cast<uint32_t>(setting.value));
  return block;
}

std::vector<Render> Renders(const std::filesystem::path& presetFolder) {
  std::vector<Render> renders;
  renders.push_back(NoteRender{"default-kick", 128, 256, DefaultsBlock()});
  std::vector<std::filesystem::path> presets;
  for (const auto& entry : std::filesystem::directory_iterator(presetFolder))
    if (entry.path().extension() == ".preset") presets.push_back(entry.path());
  if (presets.empty()) throw std::runtime_error("no presets in '" + presetFolder.string() + "'");
  std::sort(presets.begin(), presets.end());
  for (const auto& preset : presets) {
    const ParameterBlock block = PresetBlock(preset);
    for (const auto& v : kPresetVolumes)
      renders.push_back(NoteRender{"preset:" + preset.stem().string(), v.volume, v.frames, block});
  }
  for (int s = 1; s <= kSessions; ++s)
    renders.push_back(SessionRender{static_cast<uint64_t>(s) * 7919u, kOperationsPerSession});
  return renders;
}

int Generate(const std::filesystem::path& presetFolder, const std::filesystem::path& output) {
  ModelMaker maker;
  std::ostringstream text;
  text << "# The golden set: one render per line, as the literal model plays it.\n"
          "# HASH SAMPLES RENDER; written by tobrin_golden_generate, checked by\n"
          "# tobrin_golden_check on every platform. Do not edit by hand.\n";
  for (const Render& render : Renders(presetFolder)) text << FormatLine({Play(render, maker), render}) << "\n";
  const std::filesystem::path partial = output.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) throw std::runtime_error("cannot write '" + partial.string() + "'");
  }
  std::filesystem::rename(partial, output);
  return 0;
}

}  // namespace
}  // namespace tobrin::golden

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tobrin_golden_generate PRESET_FOLDER OUTPUT_FILE\n";
    return 2;
  }
  try {
    return tobrin::golden::Generate(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "tobrin_golden_generate: " << error.what() << "\n";
    return 1;
  }
}
