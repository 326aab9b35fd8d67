// Text from the user or a file, made safe to echo on a terminal.
#pragma once

#include <string>

namespace tobrin_cli {

// `text` with every control byte (below 0x20, and 0x7F) written as \xNN.
std::string Printable(const std::string& text);

}  // namespace tobrin_cli
