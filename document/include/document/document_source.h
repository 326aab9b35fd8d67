// Where the presets and kits that documents name are found. The resolution
// functions (sound_resolution.h) ask a source for a file's text by the
// reference a document holds; the source decides whether the reference is a
// shipped name or a path (IsFilePath) and where each lives. Each front-end
// picks its source: files beside the document and the installed folders
// (the tool, the plug-ins), or texts held in memory (the studio, tests).
#pragma once

#include <map>
#include <string>

#include "document/file_error.h"

namespace tobrin::document {

enum class DocumentKind { kPreset, kKit };

// The extension a file of `kind` has: ".preset" or ".kit".
const char* DocumentExtension(DocumentKind kind);

struct DocumentText {
  std::string path;  // names the text in messages; relative references in it count from its folder
  std::string text;
};

class DocumentSource {
 public:
  virtual ~DocumentSource() = default;
  // The text of the `kind` file that `reference` names in a document whose
  // folder is `baseFolder` ("" for the current folder). On failure the
  // error has neither path nor place: its message is the whole reason,
  // naming the file, which callers show after their own place:
  // "cannot read 'x.preset': No such file or directory (no shipped preset 'x'; shipped: ...)".
  virtual Parsed<DocumentText> Find(DocumentKind kind, const std::string& reference,
                                    const std::string& baseFolder) const = 0;
};

// The folder part of `path` ("" when it has none).
std::string FolderOf(const std::string& path);

// `reference` joined to `baseFolder` unless it is absolute or the folder is empty.
std::string JoinReference(const std::string& baseFolder, const std::string& reference);

// Texts held in memory: shipped files by name and other files by path (as
// JoinReference makes it from the document's folder).
class MemoryDocumentSource final : public DocumentSource {
 public:
  void AddShipped(DocumentKind kind, const std::string& name, std::string text);
  void AddFile(const std::string& path, std::string text);
  void ClearFiles();
  Parsed<DocumentText> Find(DocumentKind kind, const std::string& reference,
                            const std::string& baseFolder) const override;

 private:
  std::map<std::string, std::string> shippedPresets_;
  std::map<std::string, std::string> shippedKits_;
  std::map<std::string, std::string> files_;
};

}  // namespace tobrin::document
