/*
 * Finds the user's data folder, lists shipped and user files of one extension, and checks names
 * for and writes user files. A folder that can't be read gives no entries, and a failed write
 * gives a message for the caller to show.
 */
#include "lv2ui/user_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tobrin::ui {

namespace fs = std::filesystem;

// Relative paths are passed over, as the XDG rules ask. With only HOME=/home/me, kind "presets"
// gives /home/me/.local/share/tobrin/presets; with neither variable usable the result is empty,
// which ListFolder skips.
std::string UserDataFolder(const std::string& kind) {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/tobrin/" + kind;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/tobrin/" + kind;
  return "";
}

namespace {

void ListFolder(const std::string& folder, bool user, const char* extension, std::vector<ListedFile>& files) {
  if (folder.empty()) return;
  std::error_code error;
  std::vector<fs::path> paths;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == extension && it->is_regular_file(error)) paths.push_back(it->path());
  }
  // Directories are read in no set order. Each folder is sorted by itself, so shipped files stay
  // ahead of the user's.
  std::sort(paths.begin(), paths.end());
  for (fs::path& path : paths) files.push_back({std::move(path), user});
}

}  // namespace

std::vector<ListedFile> ListShippedAndUserFiles(const std::string& shippedFolder, const std::string& userFolder,
                                                const char* extension) {
  std::vector<ListedFile> files;
  ListFolder(shippedFolder, false, extension, files);
  ListFolder(userFolder, true, extension, files);
  return files;
}

// Without '/' and '.', a name can't leave its folder: "Kick 2" passes, "a/b" and " Kick" fail. The
// length is in bytes.
bool UserFileNameIsValid(const std::string& name) {
  constexpr std::size_t kLongestName = 64;
  if (name.empty() || name.size() > kLongestName || name.front() == ' ' || name.back() == ' ') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ' ';
  });
}

std::optional<std::string> WriteUserFile(const std::string& folder, const std::string& fileName, const std::string& text) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return folder + ": " + error.message();
  const std::string target = folder + "/" + fileName;
  // Written beside the target so that the rename stays on one filesystem and replaces an older
  // file in one step.
  const std::string temporary = folder + "/." + fileName + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so a full disk shows in the check below.
    file.close();
    if (!file) {
      const std::string reason = std::strerror(errno);
      fs::remove(temporary, error);
      return target + ": " + reason;
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    // Copied first, because remove overwrites `error`.
    const std::string reason = error.message();
    fs::remove(temporary, error);
    return target + ": " + reason;
  }
  return std::nullopt;
}

}  // namespace tobrin::ui
