#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kit::fitcalc {

// What bounds this process's memory, in bytes.
struct MemoryLimits {
  uint64_t physical = 0;                        // the machine's memory; 0 when unknown
  std::optional<uint64_t> address_space_limit;  // the soft address-space limit (ulimit -v), if any
  uint64_t address_space_used = 0;              // address space the process has mapped now
  std::optional<uint64_t> cgroup_room;          // least room left under its cgroups' memory limits, if any
};

// Bytes a search's rows may take: half of the physical memory, and no more than half of the room
// left under the address-space and cgroup limits, so that the window and the system keep the rest.
uint64_t SearchMemoryCeiling(const MemoryLimits& limits);

// A file's whole text, or nullopt when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// The least room left under the memory limits of a process's cgroups, given its /proc/<pid>/cgroup
// and /proc/<pid>/mountinfo texts: in the unified hierarchy memory.max less memory.current, in a v1
// memory hierarchy memory.limit_in_bytes less memory.usage_in_bytes, for its cgroup and every
// ancestor up to the mounted root. Nullopt when no limit applies or none can be read.
std::optional<uint64_t> CgroupRoom(std::string_view cgroup_text, std::string_view mountinfo_text,
                                   const FileReader& read);

// The limits of this process as they are now.
MemoryLimits CurrentMemoryLimits();

}  // namespace kit::fitcalc
