// The bits of a value as another type of the same size (std::bit_cast,
// which the WebAssembly toolchain's library lacks).
#pragma once

#include <cstring>

namespace tobrin {

template <typename To, typename From>
To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace tobrin
