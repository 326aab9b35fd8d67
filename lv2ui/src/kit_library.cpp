/*
 * Lists the shipped and the user's kit files and saves new ones to the user folder. Every reload
 * rebuilds the list from disk.
 */
#include "lv2ui/kit_library.h"

#include <utility>

#include "lv2ui/user_files.h"

namespace tobrin::ui {

namespace {

constexpr const char* kExtension = ".kit";

}  // namespace

std::string UserKitFolder() { return UserDataFolder("kits"); }

KitLibrary::KitLibrary(std::string shippedFolder, std::string userFolder)
    : shippedFolder_(std::move(shippedFolder)), userFolder_(std::move(userFolder)) {
  Reload();
}

void KitLibrary::Reload() {
  entries_.clear();
  for (const ListedFile& file : ListShippedAndUserFiles(shippedFolder_, userFolder_, kExtension))
    entries_.push_back({file.path.stem().string(), file.path.string(), file.user});
}

KitLibrary::Saved KitLibrary::Save(const std::string& name, const std::string& text) {
  if (userFolder_.empty()) return {"", "no user kit folder (neither XDG_DATA_HOME nor HOME is set)"};
  // The name is checked before it becomes part of a path. Each refusal returns an empty path and a
  // message; success returns the path and an empty message.
  if (!UserFileNameIsValid(name)) return {"", std::string("a kit name holds ") + kUserFileNameRule};
  if (auto error = WriteUserFile(userFolder_, name + kExtension, text)) return {"", *error};
  // Read again so that the new kit appears in its sorted place.
  Reload();
  return {userFolder_ + "/" + name + kExtension, ""};
}

}  // namespace tobrin::ui
