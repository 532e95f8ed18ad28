/*
 * Hardware thread count kept within 1 to 4; an unknown count of 0 gives 1.
 */
#include "dupfinder/scan/worker_threads.hpp"

#include <algorithm>
#include <thread>

namespace kit::dup {

unsigned WorkerThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

}  // namespace kit::dup
