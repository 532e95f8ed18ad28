/*
 * Returns steady_clock milliseconds cut to 32 bits, so the value wraps about every 49.7 days and
 * only differences between values mean anything.
 */
#include "platform/tick_count.hpp"

#include <chrono>

namespace kit {

uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace kit
