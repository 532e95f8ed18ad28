#pragma once

// Set where the kit builds faster kernels for x86-64 extensions. Each kernel carries its
// own target attribute, so everything else stays baseline x86-64; a kernel is called only
// through a function pointer chosen once from ThisCpu().
#if defined(__x86_64__) && defined(__GNUC__)
#define KIT_X86_64_KERNELS 1
#endif

namespace kit {

// The instruction set extensions the kit picks a kernel by; all false off x86.
struct CpuFeatures {
  bool avx2 = false;  // counted only where the system saves the 256-bit registers
  bool pclmulqdq = false;
  bool vpclmulqdq = false;  // the 256-bit form; a kernel using it needs avx2 as well
};

// The processor's answers, asked once and kept. Safe from static constructors of other
// libraries and from any thread.
const CpuFeatures& ThisCpu();

}  // namespace kit
