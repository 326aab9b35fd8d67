/*
 * Finds presets and kits on disk. A reference that is a path is joined to the folder of the
 * document naming it; any other is taken as a shipped name in the folder for its kind. Both are
 * read through the FileReader given at construction, whose messages must already name the file
 * because Find passes them on without a path.
 */
#include "document_files/folder_document_source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "document/file_reference.h"
#include "document_files/bounded_file.h"

namespace tobrin::document {
namespace {

const char* KindName(DocumentKind kind) { return kind == DocumentKind::kPreset ? "preset" : "kit"; }

// The path stays empty so that FileError::Text() gives the message alone, which already names the
// file.
FileError Refusal(std::string message) { return FileError{{}, 0, 0, std::move(message)}; }

// The shipped names in `folder`: its files with the extension, sorted.
std::vector<std::string> ShippedNames(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list here and not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == extension) names.push_back(entry.path().stem().string());
  // Directory order is unspecified; sorting keeps the message the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

FileReader BoundedFileReader(std::size_t maxBytes) {
  return [maxBytes](const std::string& path) -> Parsed<std::string> {
    Parsed<std::string> text = ReadBoundedFile(path, maxBytes);
    if (!text.Ok()) return FileError{path, 0, 0, "cannot read '" + path + "': " + text.Error().message};
    return text;
  };
}

FolderDocumentSource::FolderDocumentSource(std::string presetFolder, std::string kitFolder, FileReader read)
    : presetFolder_(std::move(presetFolder)), kitFolder_(std::move(kitFolder)), read_(std::move(read)) {}

Parsed<DocumentText> FolderDocumentSource::Find(DocumentKind kind, const std::string& reference,
                                                const std::string& baseFolder) const {
  const std::string extension = DocumentExtension(kind);
  // "kick.preset" counts as a path even without a '/', so it is looked for beside the document and
  // never among the shipped files.
  if (IsFilePath(reference, extension)) {
    const std::string path = JoinReference(baseFolder, reference);
    Parsed<std::string> text = read_(path);
    if (!text.Ok()) return Refusal(text.Error().message);
    return DocumentText{path, std::move(text.Value())};
  }
  const std::string& folder = kind == DocumentKind::kPreset ? presetFolder_ : kitFolder_;
  // The name "kick" becomes "kick.preset" in the preset folder.
  const std::string path = JoinReference(folder, reference + extension);
  Parsed<std::string> text = read_(path);
  if (text.Ok()) return DocumentText{path, std::move(text.Value())};
  std::string known;
  // The folder is listed only after a failed read, so a successful lookup does not pay for it.
  for (const std::string& name : ShippedNames(folder, extension)) known += (known.empty() ? "" : ", ") + name;
  std::string message = text.Error().message + " (no shipped " + KindName(kind) + " '" + reference + "'; ";
  std::error_code missing;
  // Three endings tell a mistyped name from a broken installation: the names that exist, a missing
  // folder, or a folder without files of this kind. For 'x' beside shipped a and b, the message
  // ends "(no shipped preset 'x'; shipped: a, b)".
  if (!known.empty())
    message += "shipped: " + known + ")";
  else if (!std::filesystem::is_directory(folder, missing))
    message += "the shipped " + std::string(KindName(kind)) + "s' folder '" + folder + "' is missing)";
  else
    message += "the shipped " + std::string(KindName(kind)) + "s' folder '" + folder + "' holds none)";
  return Refusal(message);
}

}  // namespace tobrin::document
