#include <windows.h>

#include "tick_count.hpp"

namespace kit {

uint32_t TickCount() { return GetTickCount(); }

}  // namespace kit
