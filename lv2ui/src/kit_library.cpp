#include "lv2ui/kit_library.h"

#include <algorithm>
#include <filesystem>

#include "lv2ui/user_files.h"

namespace tobrin::ui {

namespace {

namespace fs = std::filesystem;

constexpr const char* kExtension = ".kit";

void ReadFolder(const std::string& folder, bool user, std::vector<KitEntry>& entries) {
  if (folder.empty()) return;
  std::error_code error;
  std::vector<fs::path> paths;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == kExtension && it->is_regular_file(error)) paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) entries.push_back({path.stem().string(), path.string(), user});
}

}  // namespace

std::string UserKitFolder() { return UserDataFolder("kits"); }

KitLibrary::KitLibrary(std::string shippedFolder, std::string userFolder)
    : shippedFolder_(std::move(shippedFolder)), userFolder_(std::move(userFolder)) {
  Reload();
}

void KitLibrary::Reload() {
  entries_.clear();
  ReadFolder(shippedFolder_, false, entries_);
  ReadFolder(userFolder_, true, entries_);
}

KitLibrary::Saved KitLibrary::Save(const std::string& name, const std::string& text) {
  if (userFolder_.empty()) return {"", "no user kit folder (neither XDG_DATA_HOME nor HOME is set)"};
  if (!UserFileNameIsValid(name)) return {"", std::string("a kit name holds ") + kUserFileNameRule};
  if (auto error = WriteUserFile(userFolder_, name + kExtension, text)) return {"", *error};
  Reload();
  return {userFolder_ + "/" + name + kExtension, ""};
}

}  // namespace tobrin::ui
