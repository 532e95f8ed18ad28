#pragma once
// setenv and unsetenv, which the C runtime of Windows lacks, for shared tests that set
// the environment (forced into them with -include).
#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
