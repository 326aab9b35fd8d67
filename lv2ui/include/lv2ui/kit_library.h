// The kits the kit window offers: the shipped ones (the bundle's kits/
// folder) and the person's own (*.kit files in the user kit folder); and
// saving a kit's text there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tobrin::ui {

struct KitEntry {
  std::string name;  // the file name without ".kit"
  std::string path;
  bool user = false;
};

// $XDG_DATA_HOME/tobrin/kits, or ~/.local/share/tobrin/kits; empty when
// neither variable is set.
std::string UserKitFolder();

class KitLibrary {
 public:
  // Lists the kits of `shippedFolder` and `userFolder` (either may be empty
  // or missing): shipped first, each group sorted by name.
  KitLibrary(std::string shippedFolder, std::string userFolder);

  const std::vector<KitEntry>& Entries() const { return entries_; }
  const std::string& UserFolder() const { return userFolder_; }
  void Reload();

  // Writes `text` as the user kit `name` into the user folder, through a
  // temporary file renamed into place; then lists the folders again.
  // Returns the saved file's path, or the reason nothing was written.
  struct Saved {
    std::string path;
    std::string error;
  };
  Saved Save(const std::string& name, const std::string& text);

 private:
  std::string shippedFolder_;
  std::string userFolder_;
  std::vector<KitEntry> entries_;
};

}  // namespace tobrin::ui
