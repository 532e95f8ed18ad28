#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dupfinder/rows/row_store.hpp"

namespace kit::soak {

class TreeMutator;

// What the checks after each batch found: counts of what held, and a line per fault.
struct CheckLog {
  uint64_t rows_matched = 0;
  uint64_t rows_explained = 0;  // differed from the disk where the mutator had changed it
  uint64_t rows_refilled = 0;   // listed before an undo refilled their entry, and differed from it after
  uint64_t trashed = 0;
  uint64_t trash_checked = 0;        // trashed entries matched against what was checked
  uint64_t last_copies_checked = 0;  // trashed entries of rows with partners looked for in the tree
  uint64_t undo_restored = 0;        // entries an undo brought back, matched against what went
  uint64_t undo_stayed = 0;          // entries an undo left in the trash, each named in its notice
  uint64_t links_checked = 0;        // checked files looked at after a replacement by links
  uint64_t links_hard = 0;           // of those, now hard links of a kept copy
  uint64_t links_shared = 0;         // of those, unchecked with a kept copy's bytes in their own inode
  std::vector<std::string> faults;
  void Fault(const std::string& line);
};

enum class RowKind { kFolder, kFile };

// Each row against the disk: the entry is there, its size cell is what the finder's
// rule gives for it now (-1 for a file that cannot be read), its CRC cell is the
// CRC of its bytes now, and a marked row has a partner in the list. `refilled`: per
// path an undo of Delete brought entries back to (the file, or for the folder kind the
// folder), how many rows the list held for it before the undo; up to that many rows of
// the path may differ from the disk, listed as the undo found them.
void CheckRows(const dup::RowStore& rows, RowKind kind, const TreeMutator& mutator, CheckLog& log,
               std::map<std::string, int> refilled = {});

// The paths the trash may hold after a delete of the rows `checked` (their paths):
// for the file kind those files, for the folder kind the files directly in those folders.
struct TrashExpectation {
  RowKind kind = RowKind::kFile;
  std::set<std::string> checked;  // as the rows give them, and with their folder part resolved
  std::vector<std::string> kept;  // unchecked rows with a checked partner: the copies meant to stay
  // For each checked row that had partners (by its paths as above): its group, and per
  // group the copies meant to stay.
  std::map<std::string, size_t> group_of;
  std::vector<std::vector<std::string>> kept_of_group;
  bool confirmed = false;
};
TrashExpectation ExpectTrash(const dup::RowStore& rows, RowKind kind);

// An entry of the trash: where it was (its info file's Path=), where it lies now, its info file.
struct TrashedEntry {
  std::string original, moved, info;
};
std::vector<TrashedEntry> ListTrash(const std::string& trash);

// Each entry of the trash under `trash` (its info file's Path= and the moved entry) was
// expected and lay inside `tree`.
void CheckTrash(const std::string& trash, const std::string& tree, const TrashExpectation& expected, CheckLog& log);
// Removes everything from the trash under `trash`.
void EmptyTrash(const std::string& trash);

// Every entry in the trash whose row had partners when Delete asked, and whose
// bytes none of its group's copies meant to stay holds now, went without a copy
// left: the question (`note`) must have counted its group, as losing every copy or
// as a checked row changed since the scan (no more such groups than those counts
// add up to). Nothing Delete moves is a folder. Run before EmptyTrash.
void CheckNoLastCopyUntold(const std::string& trash, const TrashExpectation& expected, const std::string& note,
                           CheckLog& log);

// The bytes of the file at `path`, empty when it cannot be read or is no file.
std::string Bytes(const std::string& path);

// Names, kinds, sizes, modes and modification times of everything under `folder`, as one text.
std::string Snapshot(const std::string& folder);

// Resident memory of this process in KiB (/proc/self/statm).
uint64_t ResidentKiB();
// Memory the program holds from malloc in KiB, free blocks in its heaps not counted, so that
// growth of the heap's holes can be told from growth of what is kept.
uint64_t HeapInUseKiB();

}  // namespace kit::soak
