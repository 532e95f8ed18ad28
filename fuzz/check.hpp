#pragma once
#include <cstdio>
#include <cstdlib>

// A property every input must keep. When one does not, the input is a fault: the run
// stops here, and libFuzzer saves the input as a crash file.
#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)
