// Voice values: a preset file written from values reads back to them.
#include <gtest/gtest.h>

#include "document/preset_file.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"

namespace tobrin::document {
namespace {

// Parses, resolves and applies the text on top of the defaults, so a parameter the text leaves out
// comes back at its default. A failed step is reported without ending the test, and the defaults
// are returned.
ParameterValues ReadBack(const std::string& text) {
  const ParameterList& parameters = TableParameters();
  const Parsed<Preset> preset = ParsePreset(text, "written.preset");
  EXPECT_TRUE(preset.Ok()) << preset.Error().Text();
  ParameterValues values = DefaultValues(parameters);
  if (!preset.Ok()) return values;
  const auto resolved = ResolveSettings(parameters, preset.Value().settings, "written.preset");
  EXPECT_TRUE(resolved.Ok()) << resolved.Error().Text();
  if (resolved.Ok()) ApplySettings(values, resolved.Value());
  return values;
}

TEST(PresetText, ReadsBackToTheSameValuesWithSharedNamesByGroup) {
  const ParameterList& parameters = TableParameters();
  ParameterValues values = DefaultValues(parameters);
  // Moves each value to an end of its range that differs from its default: the maximum, or the
  // minimum where the default is already the maximum. Index 0 keeps its default.
  for (const ParameterSpec& p : parameters)
    if (p.index != 0) values[static_cast<std::size_t>(p.index)] = p.defaultValue == p.maximum ? p.minimum : p.maximum;
  const std::string text = PresetText(parameters, values, "every value moved\nsecond line dropped");
  // Searching backwards from position 0 can match only there, so this tests the beginning of the
  // text. It also shows that only the first line of the comment is kept.
  EXPECT_EQ(text.rfind("# every value moved\ntobrin-preset 1\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nAmp1:2 = "), std::string::npos) << text;
  EXPECT_EQ(ReadBack(text), values);
}

TEST(PresetText, DefaultsGiveTheVersionLineAlone) {
  const ParameterList& parameters = TableParameters();
  EXPECT_EQ(PresetText(parameters, DefaultValues(parameters)), "tobrin-preset 1\n");
}

}  // namespace
}  // namespace tobrin::document
