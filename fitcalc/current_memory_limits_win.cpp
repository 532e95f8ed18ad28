#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>

#include "fitcalc/memory_ceiling.hpp"

namespace kit::fitcalc {

// Windows bounds a process by the memory of the machine, by a job object's limits on the
// process or the job, and by the commit charge the system has left. The job's limits take
// the place of the address-space limit; the commit room that of the cgroups' room.
MemoryLimits CurrentMemoryLimits() {
  MemoryLimits limits;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  std::optional<uint64_t> room;
  if (GlobalMemoryStatusEx(&status)) {
    limits.physical = status.ullTotalPhys;
    room = status.ullAvailPageFile;
  }

  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    limits.address_space_used = counters.PagefileUsage;  // the process's committed memory
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr)) {
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) limits.address_space_limit = job.ProcessMemoryLimit;
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) {
      const uint64_t limit = job.JobMemoryLimit;
      const uint64_t used = job.PeakJobMemoryUsed;  // no current figure is kept; the peak bounds it
      room = std::min(room.value_or(UINT64_MAX), limit > used ? limit - used : 0);
    }
  }
  limits.cgroup_room = room;
  return limits;
}

}  // namespace kit::fitcalc
