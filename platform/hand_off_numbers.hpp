#pragma once
#include <cstdint>

namespace kit {

// The numbered messages a second start sends to the running window.
inline constexpr uint32_t kScanPathMessage = 1034;
inline constexpr uint32_t kBeginBatchMessage = 1035;
inline constexpr uint32_t kFinishBatchMessage = 1036;

}  // namespace kit
