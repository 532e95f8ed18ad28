#include "crc32.hpp"

namespace kit {

uint32_t UpdateCrc(uint32_t crc, const void* data, int64_t length) { return UpdateCrcBytewise(crc, data, length); }

}  // namespace kit
