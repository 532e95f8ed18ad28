/*
 * Swaps folders inside a tree for symbolic links that lead out of it, records what each link's
 * target held, later compares those targets against that record, and undoes the swaps. Swap
 * refuses unsuitable or nested folders. It then builds a decoy if asked, renames the real folder
 * into the parking folder, and plants the link where the folder stood. Each swap is kept in
 * `swaps_`, which Swapped, Check and Restore all read. `names_` numbers the parking entries so
 * they never repeat. Restore, also run by the destructor, undoes the swaps newest first.
 */
#include "bench/soak/folder_swaps.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "bench/soak/tree_dress.hpp"

namespace fs = std::filesystem;

namespace kit::soak {
namespace {

// True for the folder itself or anything beneath it. The '/' test keeps "/t/ab" from counting as
// under "/t/a".
bool Under(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// A folder beside the tree with a copy of each plain file directly in `folder`, dressed alike.
bool MakeDecoy(const std::string& folder, const std::string& decoy) {
  // mkdir fails if `decoy` already exists, so nothing is copied into a stale folder.
  if (::mkdir(decoy.c_str(), 0755) != 0) return false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // Only regular files directly in `folder` are copied; subfolders, symbolic links and entries
    // whose type cannot be read are skipped.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    const std::string copy = decoy + "/" + entry.path().filename().string(), bytes = Bytes(entry.path().string());
    // "x" creates the file exclusively, so an existing name is skipped, never overwritten.
    std::FILE* file = std::fopen(copy.c_str(), "wbx");
    if (!file) continue;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    CopyDress(entry.path().string(), copy);
  }
  // The decoy folder itself also gets the dress of `folder`, not only its files.
  CopyDress(folder, decoy);
  return true;
}

}  // namespace

bool FolderSwaps::Swap(const std::string& folder, Target target) {
  struct stat st;
  // Refuses the tree root, anything outside it, and anything that is not a real directory; lstat
  // makes a symbolic link to a directory fail too.
  if (!Under(folder, tree_) || folder == tree_ || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  // A folder inside or around one already swapped would be renamed through, or together with, an
  // existing link, so it is refused.
  for (const Parked& swapped : swaps_) {
    if (Under(folder, swapped.folder) || Under(swapped.folder, folder)) return false;
  }
  // The counter rises on every attempt that gets this far, failed ones included, so no parking
  // name is ever reused.
  const std::string number = std::to_string(++names_);
  const std::string parked = parking_ + (target == Target::kDecoy ? "/decoy-" : "/moved-") + number;
  // A decoy's folder waits beside it, where no scan of the tree finds it.
  const std::string aside = target == Target::kDecoy ? parking_ + "/aside-" + number : parked;
  // For kMoved `aside` equals `parked`: the real folder is the link's target. For kDecoy the link
  // leads to the copy, and the real folder goes to aside-N.
  if (target == Target::kDecoy && !MakeDecoy(folder, parked)) return false;
  if (::rename(folder.c_str(), aside.c_str()) != 0) {
    // A failed rename leaves the folder in place; only the decoy just built is discarded.
    if (target == Target::kDecoy) fs::remove_all(parked);
    return false;
  }
  // If the link cannot be made, the folder is moved back so the tree looks untouched.
  if (::symlink(parked.c_str(), folder.c_str()) != 0) {
    ::rename(aside.c_str(), folder.c_str());
    if (target == Target::kDecoy) fs::remove_all(parked);
    return false;
  }
  // Link counts are recorded only for a decoy's listing, where a hard link made from the tree
  // would raise them.
  swaps_.push_back({folder, parked, aside, target, Listing(parked, target == Target::kDecoy),
                    target == Target::kDecoy ? Listing(aside, false) : std::string()});
  // Indexed by the enum's value: kDecoy counts in slot 0, kMoved in slot 1.
  ++counts_[static_cast<int>(target)];
  return true;
}

bool FolderSwaps::Swapped(const std::string& path) const {
  for (const auto& swapped : swaps_) {
    if (Under(path, swapped.folder)) return true;
  }
  return false;
}

// One line per entry below `folder`: path relative to it, mode, inode, size, link count if asked,
// and a hash of the bytes for regular files. A walk error ends the listing early.
std::string FolderSwaps::Listing(const std::string& folder, bool with_link_counts) const {
  std::ostringstream out;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string path = it->path().string();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    // Dropping the `folder` prefix keeps listings comparable; for example "/p/aside-3/x" becomes
    // "/x".
    out << path.substr(folder.size()) << ' ' << st.st_mode << ' ' << st.st_ino << ' ' << st.st_size;
    if (with_link_counts) out << ' ' << st.st_nlink;
    if (S_ISREG(st.st_mode)) out << ' ' << std::hash<std::string>{}(Bytes(path));
    out << '\n';
  }
  return out.str();
}

void FolderSwaps::Check(const std::string& command, CheckLog& log) const {
  const auto compare = [&](const Parked& swapped, const std::string& folder, const std::string& listing,
                           bool with_link_counts, const char* what) {
    const std::string now = Listing(folder, with_link_counts);
    if (now == listing) return;
    // The first line that differs tells what happened.
    std::istringstream was(listing), is(now);
    std::string a, b;
    // Reads both listings in step. A side that has run out reads as "nothing", so an added or
    // removed entry is reported against "nothing".
    for (;;) {
      const bool more_was = static_cast<bool>(std::getline(was, a)), more_is = static_cast<bool>(std::getline(is, b));
      if (!more_was) a = "nothing";
      if (!more_is) b = "nothing";
      if (a != b || (!more_was && !more_is)) break;
    }
    log.Fault(command + " acted through " + swapped.folder + ", swapped for a link to " + what + ": " + folder +
              " was [" + a + "], is [" + b + "]");
  };
  for (const Parked& swapped : swaps_) {
    if (swapped.target == Target::kDecoy) {
      compare(swapped, swapped.parked, swapped.listing, true, "a decoy");
      // A decoy's real folder is checked too, since a command may also reach it and change it.
      compare(swapped, swapped.aside, swapped.aside_listing, false, "a decoy (its own folder waiting aside)");
    } else {
      compare(swapped, swapped.parked, swapped.listing, false, "the folder moved out of the tree");
    }
  }
}

// Newest swaps are undone first. The link is unlinked, then the real folder is renamed back, which
// for kMoved is the parked folder itself. Failures are not reported, and the record is cleared
// regardless.
void FolderSwaps::Restore() {
  for (auto it = swaps_.rbegin(); it != swaps_.rend(); ++it) {
    ::unlink(it->folder.c_str());
    ::rename(it->aside.c_str(), it->folder.c_str());
    if (it->target == Target::kDecoy) {
      std::error_code error;
      fs::remove_all(it->parked, error);
    }
  }
  swaps_.clear();
}

}  // namespace kit::soak
