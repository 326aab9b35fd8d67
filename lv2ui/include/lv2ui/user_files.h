// The person's own files that the windows keep (presets, kits): where they
// live, how they are listed beside the shipped ones, what may name them,
// and how they are written so that a failure leaves nothing half-written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::ui {

// $XDG_DATA_HOME/tobrin/<kind>, or ~/.local/share/tobrin/<kind>; empty when
// neither variable is set.
std::string UserDataFolder(const std::string& kind);

struct ListedFile {
  std::filesystem::path path;
  bool user = false;  // from the user folder
};

// The regular files named *`extension` (".kit") in `shippedFolder`, then
// in `userFolder` (either may be empty or missing), each group sorted by
// name.
std::vector<ListedFile> ListShippedAndUserFiles(const std::string& shippedFolder, const std::string& userFolder,
                                                const char* extension);

// Whether `name` may name a user file: letters, digits, '-', '_' and inner
// spaces, at most 64 characters.
bool UserFileNameIsValid(const std::string& name);
inline constexpr const char* kUserFileNameRule = "letters, digits, '-', '_' and inner spaces, at most 64 characters";

// Writes `text` to `folder`/`fileName`, creating the folder, through a
// temporary file renamed into place. The error message on failure ("PATH:
// reason"), nothing written then.
std::optional<std::string> WriteUserFile(const std::string& folder, const std::string& fileName, const std::string& text);

}  // namespace tobrin::ui
