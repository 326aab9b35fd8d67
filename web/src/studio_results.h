// What the studio's C functions hand back to JavaScript: strings, the last
// error and the last rendered samples, kept in the module until the next
// call of the same kind replaces them.
#pragma once

#include <string>
#include <vector>

namespace tobrin::studio {

// Keeps `text` as the last returned string; valid until the next Keep.
const char* Keep(std::string text);

// The last parse or resolve error, "path:line:column: message".
void SetError(std::string text);
const char* ErrorText();

// The last offline render (a note or a pattern) on the 16-bit scale.
std::vector<float>& RenderedSamples();

}  // namespace tobrin::studio
