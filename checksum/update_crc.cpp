// UpdateCrc on the fastest path this processor runs, chosen once from what ThisCpu()
// answers; each path is a plain function, the x86 ones with their own target attributes.
#include <vector>

#include "checksum/crc32.hpp"
#include "checksum/crc_paths.hpp"

namespace kit {
namespace crc_internal {

std::span<const CrcPath> AvailableCrcPaths() {
  static const std::vector<CrcPath> paths = [] {
    std::vector<CrcPath> found;
#ifdef KIT_X86_64_KERNELS
    const CpuFeatures& cpu = ThisCpu();
    if (cpu.pclmulqdq && cpu.avx2 && cpu.vpclmulqdq) found.push_back({"vpclmulqdq_avx2", UpdateCrcVpclmulAvx2});
    if (cpu.pclmulqdq) found.push_back({"pclmulqdq", UpdateCrcPclmul});
#endif
    found.push_back({"slicing_by_16", UpdateCrcSlicing16});
    return found;
  }();
  return paths;
}

}  // namespace crc_internal

uint32_t UpdateCrc(uint32_t crc, const void* data, int64_t length) {
  if (data == nullptr || length <= 0) return crc;
  static const crc_internal::CrcUpdater best = crc_internal::AvailableCrcPaths().front().update;
  return best(crc, static_cast<const unsigned char*>(data), static_cast<size_t>(length));
}

}  // namespace kit
