// Presets and kits on disk for the front-ends that read files (the tool,
// the plug-ins): references by path from the naming document's folder,
// shipped ones by name from the installed folders.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "document/document_source.h"

namespace tobrin::document {

// Reads a whole file; the error's message is the whole reason, naming the
// path ("cannot read 'p': No such file or directory").
using FileReader = std::function<Parsed<std::string>(const std::string& path)>;

// Files on disk: paths from the document's folder, shipped names in
// `presetFolder` and `kitFolder` (NAME + extension). A shipped name that is
// not there says so and lists the shipped names of its kind.
class FolderDocumentSource final : public DocumentSource {
 public:
  FolderDocumentSource(std::string presetFolder, std::string kitFolder, FileReader read);
  Parsed<DocumentText> Find(DocumentKind kind, const std::string& reference,
                            const std::string& baseFolder) const override;

 private:
  std::string presetFolder_;
  std::string kitFolder_;
  FileReader read_;
};

// A reader of regular files of at most `maxBytes` (ReadBoundedFile), whose
// errors say "cannot read 'PATH': REASON".
FileReader BoundedFileReader(std::size_t maxBytes);

}  // namespace tobrin::document
