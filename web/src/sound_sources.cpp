#include "sound_sources.h"

#include <emscripten/emscripten.h>

#include <optional>
#include <utility>

#include "document/document_source.h"

namespace tobrin::studio {
namespace {

namespace doc = tobrin::document;

doc::MemoryDocumentSource& Documents() {
  static doc::MemoryDocumentSource documents;
  return documents;
}

}  // namespace

void AddShippedPreset(const std::string& name, const std::string& text) {
  Documents().AddShipped(doc::DocumentKind::kPreset, name, text);
}
void AddShippedKit(const std::string& name, const std::string& text) {
  Documents().AddShipped(doc::DocumentKind::kKit, name, text);
}
void AddGivenFile(const std::string& name, const std::string& text) { Documents().AddFile(name, text); }
void ClearGivenFiles() { Documents().ClearFiles(); }

doc::Parsed<OpenKit> ParseOpenKit(const std::string& text, const std::string& kitPath) {
  return doc::ResolveKitText(doc::TableParameters(), Documents(), text, kitPath);
}

doc::Parsed<OpenKit> LoadPatternKit(doc::Pattern& pattern, const std::string& patternPath) {
  doc::Parsed<std::optional<OpenKit>> kit =
      doc::ResolvePatternKit(doc::TableParameters(), Documents(), pattern, patternPath, "");
  if (!kit.Ok()) return kit.Error();
  if (!kit.Value()) return doc::FileError{patternPath, 0, 0, "the pattern names no kit"};
  return std::move(*kit.Value());
}

doc::Parsed<doc::ResolvedPattern> ResolvePattern(const doc::Pattern& pattern, const OpenKit* kit,
                                                 const std::string& patternPath) {
  return doc::ResolvePatternVoices(doc::TableParameters(), Documents(), pattern, kit, patternPath, "");
}

}  // namespace tobrin::studio

extern "C" {

// Makes a shipped preset known by name to the patterns and kits opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_shipped_preset(const char* name, const char* text) { tobrin::studio::AddShippedPreset(name, text); }
// Makes a shipped kit known by name to the patterns opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_shipped_kit(const char* name, const char* text) { tobrin::studio::AddShippedKit(name, text); }
// Gives the studio the file `name` for the patterns and kits opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_given_file(const char* name, const char* text) { tobrin::studio::AddGivenFile(name, text); }
EMSCRIPTEN_KEEPALIVE void studio_clear_given_files() { tobrin::studio::ClearGivenFiles(); }

}  // extern "C"
