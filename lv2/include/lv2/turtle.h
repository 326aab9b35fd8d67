// The pieces of Turtle syntax the bundle's generated descriptions share.
#pragma once

#include <string>

namespace tobrin::lv2 {

// A Turtle string literal holding `text`.
inline std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// A Turtle IRI reference; `iri` holds no characters that need escaping.
inline std::string Iri(const std::string& iri) { return "<" + iri + ">"; }

}  // namespace tobrin::lv2
