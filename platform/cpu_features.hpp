#pragma once

namespace kit {

// Whether the processor has AVX2 and the system saves its 256-bit registers.
// Asked once; safe from static constructors of other libraries.
bool CpuHasAvx2();

}  // namespace kit
