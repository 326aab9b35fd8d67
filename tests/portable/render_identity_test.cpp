// The default kick and every shipped preset, rendered by the engine the way
// `tobrin render` drives the module (a set-up voice, settings into a cleared
// block, Trigger 128, ApplyParameters, then blocks of 256 samples until
// Render returns false), must match render_fingerprints.txt: the
// sample count and a 64-bit FNV-1a hash of the samples' bits. Native builds
// check both render paths, WebAssembly builds the portable one, so all of
// them produce the same samples. When a change of sound is intended, the
// failure message gives the new line for the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/preset_file.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"
#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "engine/voice_state.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace tobrin {
namespace {

namespace doc = tobrin::document;

const std::string kSourceDir = TOBRIN_SOURCE_DIR;
constexpr int32_t kBlock = 256;
constexpr uint32_t kVolume = 128;
constexpr std::size_t kMaxSamples = 60 * 44100;

struct Fingerprint {
  std::string name;
  std::size_t samples = 0;
  uint64_t hash = 0;

  std::string Line() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
    return name + " " + std::to_string(samples) + " " + hex;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The values of the defaults with the preset `name` applied ("default": none).
doc::ParameterValues SoundValues(const std::string& name) {
  const doc::ParameterList& parameters = doc::TableParameters();
  doc::ParameterValues values = doc::DefaultValues(parameters);
  if (name == "default") return values;
  const std::string path = kSourceDir + "/presets/" + name + ".preset";
  const auto preset = doc::ParsePreset(ReadFile(path), path);
  if (!preset.Ok()) ADD_FAILURE() << preset.Error().Text();
  if (!preset.Ok()) return values;
  const auto resolved = doc::ResolveSettings(parameters, preset.Value().settings, path);
  if (!resolved.Ok()) ADD_FAILURE() << resolved.Error().Text();
  if (resolved.Ok()) doc::ApplySettings(values, resolved.Value());
  return values;
}

std::vector<float> RenderSound(const doc::ParameterValues& values) {
  VoiceState voice;
  ConstructVoice(voice);
  SetupVoice(voice);
  ParameterBlock block;
  ClearParameterBlock(block);
  for (std::size_t i = 0; i < kParameterCount; ++i)
    if (values[i] != kParameters[i].noValue) WriteParameter(block, i, static_cast<uint32_t>(values[i]));
  WriteParameter(block, kTriggerIndex, kVolume);
  ApplyParameters(voice, block);

  std::vector<float> samples;
  float buffer[kBlock];
  while (samples.size() < kMaxSamples && RenderVoice(voice, buffer, kBlock)) samples.insert(samples.end(), buffer, buffer + kBlock);
  return samples;
}

Fingerprint FingerprintOf(const std::string& name, const std::vector<float>& samples) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (float s : samples) {
    uint32_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);  // std::bit_cast is missing from Emscripten 3.1's library
    for (int byte = 0; byte < 4; ++byte) {
      hash ^= (bits >> (8 * byte)) & 0xFFu;
      hash *= 0x100000001b3u;
    }
  }
  return {name, samples.size(), hash};
}

std::vector<Fingerprint> Expected() {
  std::vector<Fingerprint> list;
  std::istringstream lines(ReadFile(kSourceDir + "/tests/portable/render_fingerprints.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Fingerprint f;
    std::string hex;
    fields >> f.name >> f.samples >> hex;
    f.hash = std::stoull(hex, nullptr, 16);
    list.push_back(f);
  }
  return list;
}

void ExpectAllSoundsMatch() {
  const std::vector<Fingerprint> expected = Expected();
  ASSERT_FALSE(expected.empty());
  for (const Fingerprint& e : expected) {
    const Fingerprint actual = FingerprintOf(e.name, RenderSound(SoundValues(e.name)));
    EXPECT_EQ(actual.Line(), e.Line()) << "sound " << e.name;
  }
}

TEST(RenderIdentity, EveryShippedSoundIsListed) {
  std::vector<std::string> names{"default"};
  for (const auto& entry : std::filesystem::directory_iterator(kSourceDir + "/presets"))
    if (entry.path().extension() == ".preset") names.push_back(entry.path().stem().string());
  std::vector<std::string> listed;
  for (const Fingerprint& f : Expected()) listed.push_back(f.name);
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(listed, names);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(RenderIdentity, BaselinePathMatchesTheList) {
  AllowRenderAvx2ForTesting(false);
  ExpectAllSoundsMatch();
  AllowRenderAvx2ForTesting(true);
}
#endif

TEST(RenderIdentity, DetectedPathMatchesTheList) { ExpectAllSoundsMatch(); }

}  // namespace
}  // namespace tobrin
