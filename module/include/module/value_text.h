// Display texts for parameter values.
#pragma once

#include <cstdint>

namespace tobrin {

inline constexpr int kValueTextCapacity = 16;  // 15 characters and the NUL

// The text for `value` of parameter `index` (host order), written into the
// one module-wide buffer and valid until the next call; null for parameters
// without texts, leaving the buffer as it was. Never writes past the buffer.
// Real-time safe; not safe to run concurrently with itself.
const char* ParameterValueText(int32_t index, int32_t value);

}  // namespace tobrin
