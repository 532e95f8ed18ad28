#pragma once
#include <cstdint>

namespace kit {

// Milliseconds of a steady clock, modulo 2^32 (differences stay right across a wrap).
uint32_t TickCount();

}  // namespace kit
