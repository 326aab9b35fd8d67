/*
 * Builds a pad's port symbol, numbered from one: index 0 with "level" gives "pad1_level".
 */
#include "lv2/kit_port_layout.h"

namespace tobrin::lv2 {

std::string PadPortSymbol(std::size_t pad, const char* what) {
  return "pad" + std::to_string(pad + 1) + "_" + what;
}

}  // namespace tobrin::lv2
