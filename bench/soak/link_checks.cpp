/*
 * Predicts and verifies how the duplicate finder replaces checked rows by links. ExpectLinks runs
 * before the replacement and records each checked file and the unchecked copies in its group that
 * are meant to stay. SwapCheckedFolders can swap the folders of such files for links in the
 * meantime. CheckLinks runs after the replacement and compares the tree with the record, leaving
 * swapped paths to FolderSwaps. SeparateLinks splits existing hard links so that later rewrites of
 * one path do not show through the others.
 */
#include "bench/soak/link_checks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "bench/soak/tree_dress.hpp"
#include "bench/soak/tree_mutator.hpp"
#include "dupfinder/rows/partner_groups.hpp"

namespace kit::soak {
namespace {

// A missing path, a symbolic link or a non-regular file reads as not existing, with inode 0 and no
// bytes.
LinkExpectation::File Read(const std::string& path) {
  LinkExpectation::File file;
  file.path = path;
  struct stat st;
  file.exists = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (file.exists) {
    file.inode = st.st_ino;
    file.bytes = Bytes(path);
  }
  return file;
}

}  // namespace

LinkExpectation ExpectLinks(const dup::RowStore& store, const TreeMutator& mutator) {
  LinkExpectation expected;
  const dup::PartnerGroups groups = dup::GroupPartners(store.rows);
  // For each duplicated group, the paths of its unchecked rows: the copies the replacement should
  // keep.
  std::vector<std::vector<std::string>> kept(groups.count);
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (!store.rows[i].checked && groups.Duplicated(i)) kept[groups.id_of[i]].push_back(store.RowPath(store.rows[i]));
  }
  // A path listed twice, once checked and once not, is both replaced and kept: its group tells nothing.
  std::set<std::string> checked_paths, unchecked_paths;
  for (const dup::Row& row : store.rows) (row.checked ? checked_paths : unchecked_paths).insert(store.RowPath(row));
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (!store.rows[i].checked) continue;
    const std::string path = store.RowPath(store.rows[i]);
    // Rows the mutator changed, or paths also listed unchecked, give no reliable expectation and
    // are left out.
    if (mutator.Explains(path) || unchecked_paths.count(path)) continue;
    LinkExpectation::Checked checked{Read(path), {}};
    bool explained = false;
    if (groups.Duplicated(i)) {
      for (const std::string& copy : kept[groups.id_of[i]]) {
        // If any kept copy was changed by the mutator, or is itself checked elsewhere, the whole
        // row is left out.
        explained = explained || mutator.Explains(copy) || checked_paths.count(copy);
        LinkExpectation::File file = Read(copy);
        // The same file listed twice, or already a link of it: nothing to replace it by.
        if (copy != path && (!file.exists || file.inode != checked.file.inode)) checked.kept.push_back(std::move(file));
      }
    }
    if (!explained) expected.checked.push_back(std::move(checked));
  }
  return expected;
}

void CheckLinks(const LinkExpectation& expected, const dup::RowStore& store, const FolderSwaps& swaps, CheckLog& log) {
  // Paths still checked after the run were not replaced, so they receive the byte checks but no
  // link verdict.
  std::set<std::string> still_checked;
  for (const dup::Row& row : store.rows) {
    if (row.checked) still_checked.insert(store.RowPath(row));
  }
  for (const LinkExpectation::Checked& checked : expected.checked) {
    const LinkExpectation::File& before = checked.file;
    // Its path or a kept copy's leads through a link out of the tree now, to a decoy or
    // the folder moved: FolderSwaps checks what is there.
    if (swaps.Swapped(before.path) || std::any_of(checked.kept.begin(), checked.kept.end(),
                                                  [&](const auto& kept) { return swaps.Swapped(kept.path); }))
      continue;
    const LinkExpectation::File now = Read(before.path);
    ++log.links_checked;
    if (before.exists && !now.exists) {
      log.Fault("gone after the replacement by links: " + before.path);
      continue;
    }
    // With no kept copy, the file must keep both its inode and its bytes.
    if (checked.kept.empty()) {
      if (now.inode != before.inode || now.bytes != before.bytes)
        log.Fault("changed by the replacement by links, though it had no copy to keep: " + before.path);
      continue;
    }
    bool same_bytes = false, same_inode = false;
    for (const LinkExpectation::File& kept : checked.kept) {
      const LinkExpectation::File kept_now = Read(kept.path);
      // Every kept copy must be exactly as recorded: existence, inode and bytes.
      if (kept_now.exists != kept.exists || kept_now.inode != kept.inode || kept_now.bytes != kept.bytes)
        log.Fault("a copy meant to stay changed in the replacement by links: " + kept.path);
      same_bytes = same_bytes || (kept.exists && now.bytes == kept.bytes);
      same_inode = same_inode || (kept.exists && now.inode == kept.inode);
    }
    // A file absent before the run is not required to match anything.
    if (before.exists && !same_bytes)
      log.Fault("reads other bytes than its kept copies after the replacement by links: " + before.path);
    if (still_checked.count(before.path)) continue;
    // The inode test comes first: a path that now shares a kept copy's inode counts as a hard link
    // even though it also has that copy's bytes.
    if (same_inode) {
      ++log.links_hard;
    } else if (same_bytes) {
      ++log.links_shared;
    } else {
      log.Fault("unchecked by the replacement by links, but neither a link of a kept copy nor its bytes: " +
                before.path);
    }
  }
}

bool SwapCheckedFolders(const LinkExpectation& expected, FolderSwaps& swaps, std::mt19937& random) {
  std::vector<std::string> folders;
  for (const LinkExpectation::Checked& checked : expected.checked) {
    // The parent folder of each checked file that has kept copies. A folder can appear several
    // times, which raises its odds of being drawn.
    if (!checked.kept.empty()) folders.push_back(checked.file.path.substr(0, checked.file.path.rfind('/')));
  }
  bool any = false;
  // One or two draws; a draw can fail, for example when the same or a nested folder comes up
  // twice.
  for (int n = 1 + std::uniform_int_distribution<int>(0, 1)(random); n > 0 && !folders.empty(); --n) {
    const std::string& folder = folders[std::uniform_int_distribution<size_t>(0, folders.size() - 1)(random)];
    // Swap stands before `|| any`, so it is called on every draw even after an earlier success.
    any = swaps.Swap(folder, std::bernoulli_distribution(0.5)(random) ? FolderSwaps::Target::kDecoy
                                                                      : FolderSwaps::Target::kMoved) ||
          any;
  }
  return any;
}

// For a file with two links A and B, the walk copies A to "A.separate" and renames the copy over
// A, so A gets a new inode. B's link count drops to 1, so B is skipped and the result is 1.
size_t SeparateLinks(const std::string& tree) {
  size_t separated = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           tree, std::filesystem::directory_options::skip_permission_denied, error)) {
    const std::string path = entry.path().string();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) continue;
    const std::string bytes = Bytes(path), temporary = path + ".separate";
    std::FILE* file = std::fopen(temporary.c_str(), "wbx");
    // If "<path>.separate" already exists, the exclusive create fails and the file stays linked.
    if (!file) continue;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    CopyDress(path, temporary);
    if (std::rename(temporary.c_str(), path.c_str()) == 0) ++separated;
  }
  return separated;
}

}  // namespace kit::soak
