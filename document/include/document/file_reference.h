// How a preset or kit named in a file is found: by path or as a shipped one.
#pragma once

#include <string_view>

namespace tobrin::document {

// Whether `reference` is a file path (it holds a '/' or ends in
// `extension`, e.g. ".preset") rather than the name of a shipped file,
// which a front-end finds as SHIPPED_FOLDER/NAME + extension. Relative
// paths count from the folder of the file that holds the reference.
constexpr bool IsFilePath(std::string_view reference, std::string_view extension) {
  return reference.find('/') != std::string_view::npos ||
         (reference.size() > extension.size() && reference.substr(reference.size() - extension.size()) == extension);
}

}  // namespace tobrin::document
