#include "platform/cpu_features.hpp"

namespace kit {
namespace {

CpuFeatures AskTheProcessor() {
  CpuFeatures cpu;
#if defined(__x86_64__) || defined(__i386__)
  // The explicit init makes the check safe before the runtime's own constructor ran.
  // The avx2 answer includes the system's consent (XGETBV) to the 256-bit registers.
  __builtin_cpu_init();
  cpu.avx2 = __builtin_cpu_supports("avx2") != 0;
  cpu.pclmulqdq = __builtin_cpu_supports("pclmul") != 0;
  cpu.vpclmulqdq = __builtin_cpu_supports("vpclmulqdq") != 0;
#endif
  return cpu;
}

}  // namespace

const CpuFeatures& ThisCpu() {
  static const CpuFeatures cpu = AskTheProcessor();
  return cpu;
}

}  // namespace kit
