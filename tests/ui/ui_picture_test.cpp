// The window's picture is the engine's sound: the samples it drew equal
// `tobrin render`'s for the default kick and shipped presets chosen from
// its menu.
// GoogleTest before Xlib, whose macros (None, Bool) its names would meet.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/ui_host.h"
#include "tests/ui/xvfb_server.h"

namespace tobrin_test {
namespace {

// The tool's raw float output (full scale 1.0) of one hit, on the 16-bit scale.
std::vector<float> ToolRender(const std::string& preset) {
  std::string command = "'" TOBRIN_TOOL_PATH "' render -o - --type raw";
  if (!preset.empty()) command += " --preset " + preset;
  std::vector<float> samples;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return samples;
  float block[4096];
  std::size_t count;
  while ((count = fread(block, sizeof(float), 4096, pipe)) > 0) {
    for (std::size_t i = 0; i < count; ++i) samples.push_back(block[i] * 32768.0f);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return samples;
}

TEST(UiPicture, DrawnWaveformIsTheToolsRender) {
  std::string why;
  if (TestDisplay(why).empty()) GTEST_SKIP() << why;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  for (const std::string preset : {"", "deep-kick", "fm-metallic", "noise-hat"}) {
    SCOPED_TRACE(preset.empty() ? "defaults" : preset);
    UiHost host(display);
    ASSERT_TRUE(host.Ok());
    if (!preset.empty()) {
      int x, y;
      host.Centre("presets", x, y);
      host.Click(x, y);
      host.Centre("preset:" + preset, x, y);
      host.Click(x, y);
    }
    ExpectDrawnIsRender(host, ToolRender(preset));
  }
  XCloseDisplay(display);
}

}  // namespace
}  // namespace tobrin_test
