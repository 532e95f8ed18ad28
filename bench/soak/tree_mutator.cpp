/*
 * Builds a tree of files with many byte-identical twins and then keeps changing it from a
 * background thread, so that a scan racing with the changes can be checked. Populate lays out
 * groups of folders and tops the tree up to the target count with created files. Start runs Run on
 * a thread that calls Step until Stop sets the flag and joins it. Step lists the tree, draws a
 * fault kind weighted by how far the file count is from the target, and hands that snapshot to
 * Apply. Each change records its paths through Touch before it happens, under touched_mutex_, so
 * Explains can excuse differences until ForgetTouched clears the record.
 */
#include "bench/soak/tree_mutator.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace kit::soak {
namespace {

// Lengths run from empty to 200000 bytes. Because Content is generated byte by byte, one id cut to
// two lengths gives files where the shorter is a prefix of the longer: Content(3, 7) is the first
// 7 bytes of Content(3, 100).
constexpr size_t kLengths[] = {0, 1, 7, 100, 4096, 65537, 200000};
// Created files draw ids 0 to 5 only, so they often match each other and the populated files.
// Grown and overwritten files use ids from 6 up, so their new bytes differ from those.
constexpr uint32_t kContents = 6;

// True only for a strict descendant: "/a/b/c" is under "/a/b", but "/a/bc" is not, and neither is
// "/a/b" itself.
bool IsUnder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// With no '/' in the path, rfind gives npos and the whole string comes back.
std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Truncates or appends, then reports the stream state after the write.
bool WriteFile(const std::string& path, const std::string& bytes, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

// Indexes by the enum's value, so the order of these names must follow the Fault enum.
const char* FaultName(Fault fault) {
  static const char* const names[kFaultKinds] = {"created",       "grown",           "removed",
                                                 "renamed",       "made unreadable", "made readable",
                                                 "folder copied", "folder removed",  "overwritten"};
  return names[static_cast<int>(fault)];
}

TreeMutator::TreeMutator(std::string root, uint32_t seed, size_t target_files)
    : root_(std::move(root)), target_files_(target_files), random_(seed) {}

TreeMutator::~TreeMutator() { Stop(); }

// A xorshift sequence seeded from the id, so equal ids and lengths always give equal bytes.
std::string TreeMutator::Content(uint32_t id, size_t length) {
  std::string bytes(length, '\0');
  uint32_t x = 0x9E3779B9u * (id + 1);
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// Each group has three folders holding four files each. Copies 0 and 1 are twins under other file
// names. Copy 2 sits two levels deeper, and its f0 is one byte longer. With target_files_ 240 this
// gives 10 groups and 120 files, and created files supply the remaining 120. Those created paths
// stay in touched_ until ForgetTouched.
void TreeMutator::Populate() {
  fs::create_directories(root_);
  // Groups of folders with the same files under other names; the odd one out differs by a byte count.
  const int groups = std::max<int>(4, static_cast<int>(target_files_ / 24));
  for (int group = 0; group < groups; ++group) {
    for (int copy = 0; copy < 3; ++copy) {
      std::string folder = root_ + "/g" + std::to_string(group) + "c" + std::to_string(copy);
      if (copy == 2) folder += "/deep/er";
      fs::create_directories(folder);
      for (uint32_t f = 0; f < 4; ++f) {
        const size_t length = kLengths[(group + f) % std::size(kLengths)] + (copy == 2 && f == 0 ? 1 : 0);
        WriteFile(folder + "/f" + std::to_string(f) + "_" + std::to_string(copy), Content(group + f, length), false);
      }
    }
  }
  while (List().files.size() < target_files_) Apply(Fault::kCreated, List());
  // Counts starts from zero once the tree is laid out.
  counts_ = {};
}

// Must follow the constructor or a Stop. Assigning to a thread that is still joinable ends the
// program.
void TreeMutator::Start() {
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void TreeMutator::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TreeMutator::Run() {
  while (!stop_) {
    Step();
    // About 50 changes a second: most rows of a batch see none, some see several.
    std::this_thread::sleep_for(std::chrono::microseconds(Pick(40000)));
  }
}

// The weights follow the enum order. With fewer files than the target, a creation weighs 8 against
// a removal's 2. With more files, a creation weighs 3 against a removal's 6.
void TreeMutator::Step() {
  const Listing listing = List();
  // Keep the tree near its size: more files are made when it shrank, fewer when it grew.
  const size_t files = listing.files.size();
  std::discrete_distribution<int> kind({files < target_files_ ? 8.0 : 3.0, 3, files > target_files_ ? 6.0 : 2.0, 3, 2,
                                        2, files < target_files_ ? 1.0 : 0.3, files > target_files_ ? 0.5 : 0.1, 3});
  const Fault fault = static_cast<Fault>(kind(random_));
  if (Apply(fault, listing)) ++counts_[static_cast<int>(fault)];
}

// Works from the listing it is given, which other changes may already have made stale. A failed
// system call then returns false, and Step does not count the fault.
bool TreeMutator::Apply(Fault fault, const Listing& listing) {
  std::error_code error;
  const auto some_folder = [&] {
    // Falls back to the root when the listing shows no folder, so creations and renames always
    // have a place.
    return listing.folders.empty() ? root_ : listing.folders[Pick(listing.folders.size())];
  };
  switch (fault) {
    case Fault::kCreated: {
      // NewName shares one counter across all stems, so the name is new in the tree, for example
      // "<root>/g2c0/n57".
      const std::string path = NewName(some_folder(), "n");
      // Touched before the write, so a scan that sees the file half-written is already excused.
      Touch(path);
      return WriteFile(path, Content(Pick(kContents), kLengths[Pick(std::size(kLengths))]), false);
    }
    case Fault::kOverwritten: {
      if (listing.files.empty()) return false;
      return Overwrite(listing.files[Pick(listing.files.size())], Pick(2) == 0);
    }
    case Fault::kGrown: {
      if (listing.files.empty()) return false;
      const std::string& path = listing.files[Pick(listing.files.size())];
      Touch(path);
      // Appends 1 to 5000 bytes.
      return WriteFile(path, Content(Pick(1000) + kContents, 1 + Pick(5000)), true);
    }
    case Fault::kRemoved: {
      if (listing.files.empty()) return false;
      const std::string& path = listing.files[Pick(listing.files.size())];
      Touch(path);
      return ::unlink(path.c_str()) == 0;
    }
    case Fault::kRenamed: {
      // Picks a folder one time in four, and only when the listing holds one.
      const bool folder = Pick(4) == 0 && !listing.folders.empty();
      if (!folder && listing.files.empty()) return false;
      const std::string& from =
          folder ? listing.folders[Pick(listing.folders.size())] : listing.files[Pick(listing.files.size())];
      std::string into = some_folder();
      // A folder cannot move into itself or below itself. In that case it is renamed within its
      // own parent instead.
      if (folder && (into == from || IsUnder(into, from))) into = ParentOf(from);
      const std::string to = NewName(into, "r");
      Touch(from);
      Touch(to);
      return ::rename(from.c_str(), to.c_str()) == 0;
    }
    case Fault::kMadeUnreadable: {
      const bool folder = Pick(5) == 0 && !listing.folders.empty();
      if (!folder && listing.files.empty()) return false;
      const std::string& path =
          folder ? listing.folders[Pick(listing.folders.size())] : listing.files[Pick(listing.files.size())];
      Touch(path);
      // Folders keep owner write and search permission but lose read permission, so they can be
      // entered but not listed. Files are left with owner write permission only.
      return ::chmod(path.c_str(), folder ? 0311 : 0200) == 0;
    }
    case Fault::kMadeReadable: {
      if (listing.unreadable.empty()) return false;
      const std::string& path = listing.unreadable[Pick(listing.unreadable.size())];
      Touch(path);
      // Gives back the usual modes: 0755 for folders and 0644 for files.
      return ::chmod(path.c_str(), fs::is_directory(path, error) ? 0755 : 0644) == 0;
    }
    // Copies only the folder's own regular files, not links or subfolders, into a new sibling with
    // a "c" prefix on each name. The copy counts as done even when single files fail to copy.
    case Fault::kFolderCopied: {
      if (listing.folders.empty()) return false;
      const std::string from = listing.folders[Pick(listing.folders.size())];
      const std::string to = NewName(ParentOf(from), "t");
      Touch(to);
      if (!fs::create_directory(to, error)) return false;
      for (const auto& entry : fs::directory_iterator(from, fs::directory_options::skip_permission_denied, error)) {
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) {
          fs::copy_file(entry.path(), to + "/c" + entry.path().filename().string(), error);
        }
      }
      return true;
    }
    case Fault::kFolderRemoved: {
      if (listing.folders.empty()) return false;
      const std::string path = listing.folders[Pick(listing.folders.size())];
      Touch(path);
      // Read permission first, so that everything below can be listed and removed.
      for (const auto& entry :
           fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error)) {
        if (entry.is_directory(error))
          fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
      }
      // The walk yields only entries below the folder, so the folder itself is opened up here.
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
      return fs::remove_all(path, error) != static_cast<uintmax_t>(-1);
    }
  }
  // Reached only for a value outside the enum.
  return false;
}

// Uses symlink_status, so links are neither files nor folders and are never followed. Folders
// without read permission are listed, but their contents are skipped. An error while advancing
// ends the walk, leaving a partial listing.
TreeMutator::Listing TreeMutator::List() const {
  Listing listing;
  std::error_code error;
  fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    const fs::file_status status = it->symlink_status(kind_error);
    if (kind_error) continue;
    if ((status.permissions() & fs::perms::owner_read) == fs::perms::none) {
      listing.unreadable.push_back(it->path().string());
    }
    if (fs::is_directory(status)) {
      listing.folders.push_back(it->path().string());
    } else if (fs::is_regular_file(status)) {
      listing.files.push_back(it->path().string());
    }
  }
  return listing;
}

// Does not draw on random_, which the mutator thread uses without a lock. The index comes from the
// shared name counter instead. With names_ going from 0 to 1 and three folders, 2654435761 % 3 is
// 1, so the second folder is returned.
std::string TreeMutator::SomeFolder() {
  const Listing listing = List();
  if (listing.folders.empty()) return {};
  std::lock_guard lock(touched_mutex_);
  return listing.folders[(++names_ * 2654435761u) % listing.folders.size()];
}

std::string TreeMutator::SomeFile() {
  const Listing listing = List();
  if (listing.files.empty()) return {};
  std::lock_guard lock(touched_mutex_);
  return listing.files[(++names_ * 2654435761u) % listing.files.size()];
}

// Advancing names_ under touched_mutex_ keeps the names unique even while SomeFolder and SomeFile
// advance the same counter from another thread.
std::string TreeMutator::NewName(const std::string& folder, const char* stem) {
  std::lock_guard lock(touched_mutex_);
  return folder + "/" + stem + std::to_string(++names_);
}

// Empty files and anything other than a regular file are refused. The file is opened without
// truncation and rewritten at offset 0 with as many bytes as it had, so its size never changes.
// Restoring the access and modification times leaves the content as the only change; the change
// time still moves.
bool TreeMutator::Overwrite(const std::string& path, bool set_time_back) {
  struct stat before;
  if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size == 0) return false;
  Touch(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Another of the tree's contents at this length, or the bytes turned over.
  const std::string bytes = Content(Pick(1000) + kContents, static_cast<size_t>(before.st_size));
  const bool written = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (set_time_back) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  return written;
}

void TreeMutator::Touch(const std::string& path) {
  std::lock_guard lock(touched_mutex_);
  touched_.push_back(path);
}

// A touched "<root>/g1c0/f2_0" explains that path and its folder "<root>/g1c0". A touched
// "<root>/g1c0" also explains everything below it.
bool TreeMutator::Explains(const std::string& path) const {
  std::lock_guard lock(touched_mutex_);
  for (const std::string& touched : touched_) {
    if (touched == path || IsUnder(path, touched) || ParentOf(touched) == path) return true;
  }
  return false;
}

void TreeMutator::ForgetTouched() {
  std::lock_guard lock(touched_mutex_);
  touched_.clear();
}

}  // namespace kit::soak
