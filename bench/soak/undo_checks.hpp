#pragma once
#include <sys/types.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/soak/soak_checks.hpp"

namespace kit::soak {

// What the trash held before an undo of Delete: each entry with the bytes it went with,
// and, where its place was taken (by the soak: `TakePlaces`), what lies there.
struct UndoExpectation {
  struct Went {
    TrashedEntry entry;
    std::string bytes;
    bool place_taken = false;
    std::string place_bytes;
    ino_t place_inode = 0;
    int64_t place_mtime_ns = 0;
  };
  std::vector<Went> went;
};
UndoExpectation RecordTrash(const std::string& trash);

// Puts a file of bytes of its own at the places of some trashed entries whose folder is
// still there (about one in `one_in`), as a user may before an undo; returns how many.
size_t TakePlaces(UndoExpectation& expected, std::mt19937& random, int one_in);

// After the undo: every entry gone from the trash is at its place with the bytes it went
// with and its place was free; every place taken is untouched, its entry still in the
// trash; the notices (`notices`) name exactly the entries that stayed, and none is
// shown when all came back.
void CheckUndo(const UndoExpectation& expected, const std::vector<std::string>& notices, CheckLog& log);

}  // namespace kit::soak
