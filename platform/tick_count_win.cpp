/*
 * GetTickCount already gives 32-bit milliseconds that wrap, as the other implementation does.
 */
#include <windows.h>

#include "platform/tick_count.hpp"

namespace kit {

uint32_t TickCount() { return GetTickCount(); }

}  // namespace kit
