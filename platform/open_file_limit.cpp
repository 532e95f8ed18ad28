/*
 * Sets the soft limit of open descriptors to the hard limit when it is below it; a failed
 * setrlimit leaves the limit as it was.
 */
#include "platform/open_file_limit.hpp"

#include <sys/resource.h>

namespace kit {

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace kit
