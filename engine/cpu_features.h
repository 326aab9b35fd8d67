// What the processor running the module can do, asked directly of the CPU so
// that no library initialiser has to run when the module is loaded.
#pragma once

namespace tobrin {

// True when the processor and the operating system both support the 256-bit
// AVX2 instructions (the OS must save the YMM registers).
bool CpuHasAvx2();

}  // namespace tobrin
