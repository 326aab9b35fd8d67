/*
 * Gives the document resolver the tool's own source of presets and kits. A preset reference equal
 * to kStandardInput is read from standard input, and every other reference goes to a
 * FolderDocumentSource over the installed folders. Both ways read through ReadDocument.
 */
#include "cli/tool_documents.h"

#include <string>

#include "cli/kit_lookup.h"
#include "cli/preset_lookup.h"
#include "cli/text_file.h"
#include "cli/tool_error.h"
#include "document_files/folder_document_source.h"

namespace tobrin::cli {
namespace {

using tobrin::document::DocumentKind;
using tobrin::document::DocumentText;
using tobrin::document::FileError;
using tobrin::document::Parsed;

// ReadTextFile throws, while a document source has to return its errors, so the exception's text
// becomes the error's message.
Parsed<std::string> ReadDocument(const std::string& path) {
  try {
    return ReadTextFile(path);
  } catch (const ToolError& error) {
    return FileError{path, 0, 0, error.what()};
  }
}

class ToolDocumentSource final : public tobrin::document::DocumentSource {
 public:
  ToolDocumentSource() : files_(PresetFolder(), KitFolder(), ReadDocument) {}

  Parsed<DocumentText> Find(DocumentKind kind, const std::string& reference,
                            const std::string& baseFolder) const override {
    // Only presets can come from standard input; the same reference for a kit is looked up like
    // any other name.
    if (kind == DocumentKind::kPreset && reference == kStandardInput) {
      Parsed<std::string> text = ReadDocument(reference);
      if (!text.Ok()) return text.Error();
      return DocumentText{InputName(reference), std::move(text.Value())};
    }
    return files_.Find(kind, reference, baseFolder);
  }

 private:
  tobrin::document::FolderDocumentSource files_;
};

}  // namespace

const tobrin::document::ResolutionOptions& ToolResolution() {
  static const tobrin::document::ResolutionOptions options{{"tobrin info lists them", "--volume or a row's volume"}};
  return options;
}

const tobrin::document::DocumentSource& ToolDocuments() {
  // Built on the first call, which is when the preset and kit folders are determined, and kept
  // until exit so the returned reference stays valid.
  static const ToolDocumentSource source;
  return source;
}

}  // namespace tobrin::cli
