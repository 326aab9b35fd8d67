/*
 * Finds the text of presets and kits held in memory and joins the paths by which documents refer
 * to each other. A reference that counts as a file path is joined to the base folder and looked up
 * among the added files. Anything else is a name looked up among the shipped texts of its kind.
 */
#include "document/document_source.h"

#include <utility>

#include "document/file_reference.h"

namespace tobrin::document {
namespace {

const char* KindName(DocumentKind kind) { return kind == DocumentKind::kPreset ? "preset" : "kit"; }

// Path, line and column stay empty, since the lookup does not know where the reference was
// written.
FileError Refusal(std::string message) { return FileError{{}, 0, 0, std::move(message)}; }

}  // namespace

const char* DocumentExtension(DocumentKind kind) { return kind == DocumentKind::kPreset ? ".preset" : ".kit"; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A file in the root keeps "/", because JoinReference takes an empty folder as no folder at all.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinReference(const std::string& baseFolder, const std::string& reference) {
  if (reference.empty() || reference.front() == '/' || baseFolder.empty()) return reference;
  return baseFolder.back() == '/' ? baseFolder + reference : baseFolder + "/" + reference;
}

void MemoryDocumentSource::AddShipped(DocumentKind kind, const std::string& name, std::string text) {
  (kind == DocumentKind::kPreset ? shippedPresets_ : shippedKits_)[name] = std::move(text);
}

void MemoryDocumentSource::AddFile(const std::string& path, std::string text) { files_[path] = std::move(text); }

void MemoryDocumentSource::ClearFiles() { files_.clear(); }

Parsed<DocumentText> MemoryDocumentSource::Find(DocumentKind kind, const std::string& reference,
                                                const std::string& baseFolder) const {
  const std::string extension = DocumentExtension(kind);
  if (IsFilePath(reference, extension)) {
    const std::string path = JoinReference(baseFolder, reference);
    // The joined path must match the AddFile key exactly; "." and ".." are not resolved.
    const auto file = files_.find(path);
    if (file == files_.end()) return Refusal("no file '" + path + "' was given");
    return DocumentText{path, file->second};
  }
  const auto& shipped = kind == DocumentKind::kPreset ? shippedPresets_ : shippedKits_;
  const auto found = shipped.find(reference);
  if (found == shipped.end()) return Refusal(std::string("no shipped ") + KindName(kind) + " '" + reference + "'");
  return DocumentText{reference + extension, found->second};
}

}  // namespace tobrin::document
