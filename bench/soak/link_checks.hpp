#pragma once
#include <sys/types.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/soak/folder_swaps.hpp"
#include "bench/soak/soak_checks.hpp"

namespace kit::soak {

class TreeMutator;

// The file finder's replacement of checked copies by links, before it runs: each checked
// row's file (its bytes and inode) and the copies meant to stay in its group, if any.
struct LinkExpectation {
  struct File {
    std::string path, bytes;
    ino_t inode = 0;
    bool exists = false;
  };
  struct Checked {
    File file;
    std::vector<File> kept;  // empty: no partner, nothing may change
  };
  std::vector<Checked> checked;
};
// Rows the mutator changed since their scan are left out: their bytes tell nothing.
LinkExpectation ExpectLinks(const dup::RowStore& rows, const TreeMutator& mutator);

// After it: every checked path still exists and reads the bytes its kept copies read, and
// those are unchanged; a row no longer checked is a hard link of (the same inode as) a kept
// copy or holds its bytes; a checked file without a partner is untouched. Paths that lead
// into folders swapped meanwhile are left to `swaps`.
void CheckLinks(const LinkExpectation& expected, const dup::RowStore& rows, const FolderSwaps& swaps, CheckLog& log);

// Swaps the folders of one or two checked files that have copies to keep for links
// (FolderSwaps), as the question before hard links waits; whether it swapped any.
bool SwapCheckedFolders(const LinkExpectation& expected, FolderSwaps& swaps, std::mt19937& random);

// Gives each file under `tree` that is a hard link (the mutator makes none) a file of its own
// with the same bytes, so that its later rewrites in place change only the path it touched;
// returns how many.
size_t SeparateLinks(const std::string& tree);

}  // namespace kit::soak
