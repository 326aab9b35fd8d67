// Presets and kits on disk: paths from the document's folder, shipped names
// from their folders, and what a missing shipped name or folder says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document_files/folder_document_source.h"

namespace tobrin::document {
namespace {

// A bare name is looked up in the shipped folder with ".preset" added, while a name that already
// carries the extension is taken relative to the document's folder.
TEST(FolderDocumentSource, FindsPathsBesideTheDocumentAndShippedNamesInTheirFolders) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "tobrin-folder-source-test";
  // The folder name is fixed, and a failed ASSERT returns before the removal at the end, so
  // leftovers of an earlier run are cleared first.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "presets");
  std::filesystem::create_directories(root / "songs");
  // The unknown-name check below expects the list "shipped: tom", so this must stay the sole
  // preset in the folder.
  std::ofstream(root / "presets" / "tom.preset") << "tobrin-preset 1\nF1 = 120\n";
  std::ofstream(root / "songs" / "mine.preset") << "tobrin-preset 1\nF1 = 130\n";
  const FolderDocumentSource source((root / "presets").string(), (root / "kits").string(), BoundedFileReader(4096));
  const std::string songs = (root / "songs").string();

  const auto shipped = source.Find(DocumentKind::kPreset, "tom", songs);
  ASSERT_TRUE(shipped.Ok()) << shipped.Error().Text();
  EXPECT_EQ(shipped.Value().path, (root / "presets" / "tom.preset").string());
  const auto beside = source.Find(DocumentKind::kPreset, "mine.preset", songs);
  ASSERT_TRUE(beside.Ok()) << beside.Error().message;
  EXPECT_EQ(beside.Value().path, songs + "/mine.preset");

  const auto unknown = source.Find(DocumentKind::kPreset, "tim", songs);
  ASSERT_FALSE(unknown.Ok());
  EXPECT_NE(unknown.Error().message.find("(no shipped preset 'tim'; shipped: tom)"), std::string::npos)
      << unknown.Error().message;
  // The kits folder was never created, so the message must name that folder as missing instead of
  // listing shipped names.
  const auto noKits = source.Find(DocumentKind::kKit, "any", songs);
  ASSERT_FALSE(noKits.Ok());
  EXPECT_NE(noKits.Error().message.find("folder '" + (root / "kits").string() + "' is missing)"), std::string::npos) << noKits.Error().message;
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tobrin::document
