/*
 * Gathers the memory bounds of the running process into a MemoryLimits: physical memory from
 * sysconf, the soft address-space limit and the mapped size, and the room the cgroups leave. Each
 * figure is set only when its source can be read, so an unreadable one keeps its default.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "memory_ceiling.hpp"

namespace fitcalc {
namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first figure of /proc/self/statm: the mapped size in pages.
std::optional<uint64_t> MappedPages(const std::string& statm) {
  uint64_t pages = 0;
  // from_chars stops at the blank after the first figure, so "2500 300 ..." gives 2500 pages. Text
  // that does not start with a digit gives nothing.
  const auto [end, error] = std::from_chars(statm.data(), statm.data() + statm.size(), pages);
  if (error != std::errc() || end == statm.data()) return std::nullopt;
  return pages;
}

}  // namespace

MemoryLimits CurrentMemoryLimits() {
  MemoryLimits limits;
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) limits.physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);

  rlimit address_space{};
  // RLIM_INFINITY means there is no limit, so address_space_limit stays unset.
  if (getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY) {
    limits.address_space_limit = address_space.rlim_cur;
  }
  if (const auto statm = ReadWholeFile("/proc/self/statm"); statm && page_size > 0) {
    if (const auto mapped = MappedPages(*statm)) {
      limits.address_space_used = *mapped * static_cast<uint64_t>(page_size);
    }
  }

  const auto cgroup = ReadWholeFile("/proc/self/cgroup");
  const auto mountinfo = ReadWholeFile("/proc/self/mountinfo");
  // Both files are needed for the cgroup room. CgroupRoom also gets the same file reader.
  if (cgroup && mountinfo) limits.cgroup_room = CgroupRoom(*cgroup, *mountinfo, ReadWholeFile);
  return limits;
}

}  // namespace fitcalc
