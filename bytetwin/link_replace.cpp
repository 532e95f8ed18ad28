/*
 * Replaces each checked row, in list order, by the first unchecked partner in its group that sits
 * on the same volume and holds the same bytes. The match is read in full first. Shared extents are
 * tried next; only when the file system cannot share them are metadata compared and, if allowed,
 * the path swapped for a hard link. LinkPlaces caches each row's stamped FilePlace, so every open
 * goes through the folder stamped on first use, across runs when the caller passes one. Each
 * result carries its status, kept row and freed bytes, summed into the replacement.
 */
#include "bytetwin/link_replace.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bytetwin/link_files.hpp"
#include "dupfinder/rows/partner_groups.hpp"
#include "platform/path_parts.hpp"

namespace kit::bytetwin {
namespace {

// Read size per step of SameBytes; each call allocates two buffers of this size.
constexpr size_t kBlock = 1 << 20;

// ELOOP is what OpenPlainFile sets for anything but a plain file, and kNotAsCompared is what a
// stale folder or a changed file yields.
LinkStatus StatusOf(int error) {
  if (error == EACCES || error == EPERM || error == EROFS) return LinkStatus::kNoPermission;
  if (error == ELOOP) return LinkStatus::kNotAFile;
  if (error == kNotAsCompared) return LinkStatus::kFolderChanged;
  return LinkStatus::kFailed;
}

// Whether both files hold the same bytes; -1 with errno on a read error or Cancel.
int SameBytes(int a, int b, uint64_t size, kit::JobProgress& progress) {
  // Reads a block of `a`, then fills the same count from `b`; equal only if both end together
  // exactly at `size`. With size 3 MiB: three 1 MiB blocks match, then at 3 MiB `a` reads 0, `b`
  // reads 0, so the result is 1; one extra byte in `b` gives 0.
  std::unique_ptr<char[]> one(new char[kBlock]), two(new char[kBlock]);
  for (uint64_t at = 0;;) {
    if (progress.Cancelled()) {
      errno = ECANCELED;
      return -1;
    }
    const int64_t n = ReadAt(a, one.get(), kBlock, at);
    if (n < 0) return -1;
    size_t got = 0;
    while (got < static_cast<size_t>(n)) {
      const int64_t m = ReadAt(b, two.get() + got, static_cast<size_t>(n) - got, at + got);
      if (m < 0) return -1;
      if (m == 0) return 0;  // the other one ends first
      got += static_cast<size_t>(m);
    }
    if (n == 0) {
      char extra;
      const int64_t m = ReadAt(b, &extra, 1, at);
      if (m < 0) return -1;
      // A file that grew or shrank since it was stamped fails `at == size` and counts as
      // different.
      return m == 0 && at == size;
    }
    if (std::memcmp(one.get(), two.get(), static_cast<size_t>(n)) != 0) return 0;
    at += static_cast<uint64_t>(n);
    // Counts only the kept side's bytes, once per block.
    progress.done += static_cast<uint64_t>(n);
  }
}

class Replacer {
 public:
  Replacer(const dup::RowStore& store, bool hard_links_allowed, kit::JobProgress& progress, LinkPlaces& places)
      : store_(store), hard_links_(hard_links_allowed), progress_(progress), places_(places) {
    // Only rows in a duplicated group get a group id; members keep list order, so the earliest
    // unchecked partner is tried first.
    const dup::PartnerGroups groups = dup::GroupPartners(store.rows);
    members_.resize(groups.count);
    group_of_.assign(store.rows.size(), SIZE_MAX);
    for (size_t i = 0; i < store.rows.size(); ++i) {
      if (!groups.Duplicated(i)) continue;
      group_of_[i] = groups.id_of[i];
      members_[groups.id_of[i]].push_back(i);
    }
  }

  LinkReplacement Run() {
    LinkReplacement out;
    for (size_t i = 0; i < store_.rows.size() && !progress_.Cancelled(); ++i) {
      if (!store_.rows[i].checked) continue;
      LinkResult result = Replace(i);
      // A row cancelled mid-comparison is dropped and ends the run, so rows hold only finished
      // results.
      if (result.error == ECANCELED) break;
      out.bytes_freed += result.bytes_freed;
      out.rows.push_back(result);
    }
    return out;
  }

 private:
  LinkResult Replace(size_t i) {
    LinkResult result;
    result.row = i;
    const std::string path = store_.RowPath(store_.rows[i]);
    progress_.SetCurrent(path);
    const FilePlace* place = places_.Of(store_, i);
    PlainFile file;
    // A null place or a failed open both leave errno for StatusOf.
    if (!place || !OpenPlainFile(*place, file)) return Fail(result, errno);
    const FileStamp& st = file.stamp;

    // The first unchecked partner on this file system with the same bytes stays.
    bool other_file_system = false, changed = false;
    PlainFile kept;
    std::string kept_path;
    static const std::vector<size_t> kNoPartners;
    const std::vector<size_t>& partners = group_of_[i] == SIZE_MAX ? kNoPartners : members_[group_of_[i]];
    for (const size_t k : partners) {
      // The first usable partner wins; unreadable candidates are skipped without a status.
      if (kept.fd) break;
      if (k == i || store_.rows[k].checked) continue;
      const FilePlace* candidate_place = places_.Of(store_, k);
      PlainFile candidate;
      if (!candidate_place || !OpenPlainFile(*candidate_place, candidate)) continue;
      if (candidate.stamp.volume != st.volume) {
        other_file_system = true;
        continue;
      }
      result.kept_row = k;
      // Checked before reading: both paths are already one file, so nothing is compared or freed.
      if (SameFile(candidate.stamp, st)) {
        result.status = LinkStatus::kAlreadyOne;
        return result;
      }
      // Different sizes count as changed without reading.
      const int same =
          candidate.stamp.size == st.size ? SameBytes(candidate.fd.get(), file.fd.get(), st.size, progress_) : 0;
      if (same < 0) return Fail(result, errno);
      if (same) {
        kept = std::move(candidate);
        kept_path = candidate_place->path;
      } else {
        changed = true;
      }
    }
    if (!kept.fd) {
      result.kept_row = SIZE_MAX;
      // Changed bytes outrank another file system, which outranks no partner at all.
      result.status = changed             ? LinkStatus::kChanged
                      : other_file_system ? LinkStatus::kOtherFileSystem
                                          : LinkStatus::kNoKeptCopy;
      return result;
    }

    // Shared extents first: each path stays a file of its own.
    uint64_t shared = 0;
    int error = 0;
    // kUnsupported, always so on Windows, falls through to the hard-link path below.
    const Dedupe dedupe = ShareExtents(kept, *place, file, shared, error);
    if (dedupe == Dedupe::kDone) {
      result.status = LinkStatus::kShared;
      result.bytes_freed = shared;
      return result;
    }
    if (dedupe == Dedupe::kDiffers) {
      result.status = LinkStatus::kChanged;
      return result;
    }
    if (dedupe == Dedupe::kError) return Fail(result, error);
    // A hard link makes the path one more name of the kept file, with its metadata.
    OwnMetadata differs = OwnMetadata::kSame;
    if (!CompareMetadata(kept, file, differs)) return Fail(result, errno);
    if (differs != OwnMetadata::kSame) {
      result.status = differs == OwnMetadata::kOwner    ? LinkStatus::kOtherOwner
                      : differs == OwnMetadata::kRights ? LinkStatus::kOtherRights
                                                        : LinkStatus::kOtherAttributes;
      return result;
    }
    if (!hard_links_) {
      result.status = LinkStatus::kNeedsHardLink;
      return result;
    }
    return HardLink(result, *place, kept, kept_path, file);
  }

  // The path made one more name of the compared kept file, while both are still as compared.
  LinkResult HardLink(LinkResult& result, const FilePlace& place, const PlainFile& kept, const std::string& kept_path,
                      PlainFile& file) {
    // Copied before the replacement, which may close `file`, so links and allocated stay the
    // values from when it was opened.
    const FileStamp st = file.stamp;
    if (!ReplaceByHardLink(kept, kept_path, place, file)) {
      if (errno != kNotAsCompared) return Fail(result, errno);
      result.status = LinkStatus::kChanged;
      return result;
    }
    result.status = LinkStatus::kLinked;
    // Space comes free only where the path was the file's last name.
    if (st.links == 1) result.bytes_freed = st.allocated;
    return result;
  }

  static LinkResult Fail(LinkResult& result, int error) {
    result.status = StatusOf(error);
    result.error = error;
    // A failed row names no kept copy, even if one was found.
    result.kept_row = SIZE_MAX;
    return result;
  }

  const dup::RowStore& store_;
  const bool hard_links_;
  kit::JobProgress& progress_;
  LinkPlaces& places_;
  std::vector<std::vector<size_t>> members_;  // per partner group, in list order
  std::vector<size_t> group_of_;              // per row; SIZE_MAX without partners
};

}  // namespace

const FilePlace* LinkPlaces::Of(const dup::RowStore& store, size_t row) {
  // Grows or shrinks to the current row count; entries already stamped keep their places.
  if (places_.size() != store.rows.size()) places_.resize(store.rows.size());
  if (!places_[row]) {
    FilePlace place;
    // A failed stamp is not cached, so the next call for this row tries again.
    if (!PlaceOf(store.RowPath(store.rows[row]), folders_, place)) return nullptr;
    places_[row] = std::move(place);
  }
  return &*places_[row];
}

LinkReplacement ReplaceWithLinks(const dup::RowStore& store, bool hard_links_allowed, kit::JobProgress& progress,
                                 LinkPlaces* places) {
  LinkPlaces own;
  // Without `places`, stamps live only for this call.
  return Replacer(store, hard_links_allowed, progress, places ? *places : own).Run();
}

}  // namespace kit::bytetwin
