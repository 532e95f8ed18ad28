#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dupfinder/rows/row_store.hpp"
#include "dupfinder/scan/finder_kind.hpp"

namespace kit::dup {

// The rules that choose which copy of each partner group stays unchecked. Each
// first unchecks every row, as "Check dublicate" does, and goes by Partners();
// no group ends with every row checked.

struct KeepOutcome {
  size_t groups = 0;        // partner groups the rule chose a copy in
  size_t rows_checked = 0;  // rows it checked
  // Time rules: rows whose time could not be read. They are neither kept nor
  // checked, so nothing is sent to the trash on a guess.
  size_t rows_without_time = 0;
};

// Keeps every copy in one of `folders` or below it: in each group with such a
// row those rows stay unchecked and the group's others are checked; other groups
// stay unchecked. Folders are compared as the folder cells' texts.
KeepOutcome KeepInFolders(RowStore& store, const std::vector<std::string_view>& folders);
// The same for the folders of the `selected` rows (their folder cells); with no
// row selected nothing changes.
KeepOutcome KeepInFoldersOf(RowStore& store, const std::vector<size_t>& selected);

// A modification time in nanoseconds since the epoch.
using ModTime = int64_t;
// Reads one file's modification time; nullopt when it cannot be read.
using ModTimeReader = std::function<std::optional<ModTime>(const std::string& path)>;
// The disk's: the time of what the path leads to, links followed.
std::optional<ModTime> ReadModTime(const std::string& path);

// The time each row's copy was last changed: for a row that stands for several
// files (a folder) the newest of the files the kind collects for it. Only rows
// that have partners are read; the others and rows that cannot be read get
// nullopt. Reads the disk: run it on the work's copy of the rows. `cursor`
// follows the folders the kind enters, as Delete's does: pass a copy to keep the
// scan's. Stops early, leaving the rest nullopt, once `cancelled` returns true.
std::vector<std::optional<ModTime>> ReadRowTimes(const RowStore& store, const FinderKind& kind, ScanCursor& cursor,
                                                 const ModTimeReader& read,
                                                 const std::function<bool()>& cancelled = nullptr);

enum class KeepAge { kOldest, kNewest };
// Keeps the copy with the earliest or latest time (`times` per row, as
// ReadRowTimes gives them); of equal times the one that stands last stays.
KeepOutcome KeepByTime(RowStore& store, KeepAge age, const std::vector<std::optional<ModTime>>& times);

// Keeps the copy with the shortest row path in characters (UTF-8 sequences);
// of equal lengths the one that stands last stays.
KeepOutcome KeepShortestPath(RowStore& store);

}  // namespace kit::dup
