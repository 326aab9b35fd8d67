// Text from the user or a file, made safe to echo on a terminal.
#pragma once

#include <string>

namespace tobrin::cli {

// `text` with every byte that is not printable written as \xNN: control
// bytes (below 0x20, 0x7F, and the C1 controls U+0080 to U+009F) and every
// byte of what is not well-formed UTF-8. Applying it twice changes nothing
// more.
std::string Printable(const std::string& text);

}  // namespace tobrin::cli
