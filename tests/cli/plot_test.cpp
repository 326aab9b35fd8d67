// --plot writes a valid PNG of the stated size, through a temporary file.
#include <cairo.h>
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace tobrin_test {
namespace {

// Cairo hands back a surface even when the file is missing or is no PNG, with the error in its
// status, so the status is checked before the size. A failed ASSERT leaves only this helper; the
// calling test goes on.
void ExpectPng(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << path;
  EXPECT_EQ(cairo_image_surface_get_width(image), 1200);
  EXPECT_EQ(cairo_image_surface_get_height(image), 600);
  cairo_surface_destroy(image);
}

TEST(Plot, RenderAndPlayWriteA1200By600Png) {
  ScratchFolder folder;
  const ToolRun render = RunTool({"render", "-o", folder.File("kick.wav"), "--plot", folder.File("kick.png")});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  EXPECT_NE(render.out.find("kick.png"), std::string::npos) << render.out;
  ExpectPng(folder.File("kick.png"));

  folder.Write("beat.pattern", "tobrin-pattern 1\ntempo 140\nvoice hat F1wave=1 AmpLen1:1=12\n0 hat x\n2 hat 60\n");
  const ToolRun play = RunTool({"play", folder.File("beat.pattern"), "-o", folder.File("beat.wav"), "--plot",
                                folder.File("beat.png")});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  ExpectPng(folder.File("beat.png"));
  // The exact list also shows that neither run left a temporary file behind: one extra name in the
  // folder would fail it.
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"beat.pattern", "beat.png", "beat.wav", "kick.png", "kick.wav"}));
}

}  // namespace
}  // namespace tobrin_test
