#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytetwin/link_files.hpp"
#include "dupfinder/rows/row_store.hpp"
#include "platform/job_progress.hpp"

namespace kit::bytetwin {

// How replacing one checked file by its kept copy went.
enum class LinkStatus {
  kShared,           // the file system shares the bytes now; the path is still a file of its own
  kLinked,           // the path is a hard link to the kept copy now
  kAlreadyOne,       // the path already leads to the kept copy's file
  kNeedsHardLink,    // only a hard link would do, and the caller did not allow it
  kNoKeptCopy,       // no unchecked partner
  kOtherFileSystem,  // the unchecked partners are all on other file systems
  kChanged,          // its bytes differ from every kept copy's now, or changed meanwhile
  kFolderChanged,    // its folder is no longer the one stamped: swapped for a link or another folder
  kOtherOwner,       // only a hard link would do, and it would give the path another owner or group,
  kOtherRights,      // other rights (mode bits or access list),
  kOtherAttributes,  // or other extended attributes: the kept copy's
  kNotAFile,         // a link, a folder or anything else but a plain file
  kNoPermission,
  kFailed,  // any other error, in `error`
};

struct LinkResult {
  size_t row = 0;  // index in the list
  LinkStatus status = LinkStatus::kFailed;
  int error = 0;               // errno behind kFailed
  size_t kept_row = SIZE_MAX;  // the copy it now shares with
  uint64_t bytes_freed = 0;
};

struct LinkReplacement {
  std::vector<LinkResult> rows;  // per checked row, in list order; none after Cancel
  uint64_t bytes_freed = 0;
};

// Where the rows' files are (FilePlace): each row's folder is stamped the first time a
// run reaches it, and every later run of the same command acts on the very folders
// stamped then, so a folder swapped for a link or another folder meanwhile is noticed.
class LinkPlaces {
 public:
  // The place of row `row`; nothing, with errno set, when its folder cannot be looked at.
  const FilePlace* Of(const dup::RowStore& store, size_t row);

 private:
  std::vector<std::optional<FilePlace>> places_;
  FolderStamper folders_;
};

// Replaces every checked row's file that has an unchecked partner on the same
// file system by that kept copy, after comparing both files' bytes in full.
// Where the file system can share extents the kernel shares them (comparing the
// bytes again as it does); elsewhere, when `hard_links_allowed`, a hard link to
// the kept copy is made under a temporary name in the same folder and renamed
// over the old path, where both files have the same owner, rights and attributes
// (CompareMetadata). Any failure leaves the original file in place. Adds the
// bytes it compares to `progress.done` and stops at Cancel. Reads rows
// only: run it on the work's copy. Runs of one command share `places` (else each
// stamps its own).
LinkReplacement ReplaceWithLinks(const dup::RowStore& store, bool hard_links_allowed, kit::JobProgress& progress,
                                 LinkPlaces* places = nullptr);

// Unchecks the rows that now share their kept copy's bytes.
inline void UncheckReplaced(dup::RowStore& store, const LinkReplacement& replacement) {
  for (const LinkResult& result : replacement.rows) {
    const bool shares = result.status == LinkStatus::kShared || result.status == LinkStatus::kLinked ||
                        result.status == LinkStatus::kAlreadyOne;
    if (shares && result.row < store.rows.size()) store.rows[result.row].checked = false;
  }
}

}  // namespace kit::bytetwin
