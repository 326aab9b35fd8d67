#include "document/document_source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "document/file_reference.h"

namespace tobrin_document {
namespace {

const char* KindName(DocumentKind kind) { return kind == DocumentKind::kPreset ? "preset" : "kit"; }

FileError Refusal(std::string message) { return FileError{{}, 0, 0, std::move(message)}; }

// The shipped names in `folder`: its files with the extension, sorted.
std::vector<std::string> ShippedNames(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == extension) names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

const char* DocumentExtension(DocumentKind kind) { return kind == DocumentKind::kPreset ? ".preset" : ".kit"; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinReference(const std::string& baseFolder, const std::string& reference) {
  if (reference.empty() || reference.front() == '/' || baseFolder.empty()) return reference;
  return baseFolder.back() == '/' ? baseFolder + reference : baseFolder + "/" + reference;
}

FolderDocumentSource::FolderDocumentSource(std::string presetFolder, std::string kitFolder, FileReader read)
    : presetFolder_(std::move(presetFolder)), kitFolder_(std::move(kitFolder)), read_(std::move(read)) {}

Parsed<DocumentText> FolderDocumentSource::Find(DocumentKind kind, const std::string& reference,
                                                const std::string& baseFolder) const {
  const std::string extension = DocumentExtension(kind);
  if (IsFilePath(reference, extension)) {
    const std::string path = JoinReference(baseFolder, reference);
    Parsed<std::string> text = read_(path);
    if (!text.Ok()) return Refusal(text.Error().message);
    return DocumentText{path, std::move(text.Value())};
  }
  const std::string& folder = kind == DocumentKind::kPreset ? presetFolder_ : kitFolder_;
  const std::string path = folder + "/" + reference + extension;
  Parsed<std::string> text = read_(path);
  if (text.Ok()) return DocumentText{path, std::move(text.Value())};
  std::string known;
  for (const std::string& name : ShippedNames(folder, extension)) known += (known.empty() ? "" : ", ") + name;
  std::string message = text.Error().message + " (no shipped " + KindName(kind) + " '" + reference + "'; ";
  std::error_code missing;
  if (!known.empty())
    message += "shipped: " + known + ")";
  else if (!std::filesystem::is_directory(folder, missing))
    message += "the shipped " + std::string(KindName(kind)) + "s' folder '" + folder + "' is missing)";
  else
    message += "the shipped " + std::string(KindName(kind)) + "s' folder '" + folder + "' holds none)";
  return Refusal(message);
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
    const auto file = files_.find(path);
    if (file == files_.end()) return Refusal("no file '" + path + "' was given");
    return DocumentText{path, file->second};
  }
  const auto& shipped = kind == DocumentKind::kPreset ? shippedPresets_ : shippedKits_;
  const auto found = shipped.find(reference);
  if (found == shipped.end()) {
    std::string known;
    for (const auto& entry : shipped) known += (known.empty() ? "" : ", ") + entry.first;
    return Refusal(std::string("no shipped ") + KindName(kind) + " '" + reference + "'" +
                                              (known.empty() ? std::string() : "; shipped: " + known));
  }
  return DocumentText{reference + extension, found->second};
}

}  // namespace tobrin_document
