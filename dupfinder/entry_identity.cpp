/*
 * Gives filesystem entries an identity of the containing folder's device and inode plus the
 * entry's name. Two paths are then one entry when their folders resolve to one folder and their
 * names match, whatever spelling or links led there. Contents follows a symbolic link to the entry
 * it reads, and Place names a folder by its own device and inode with an empty name. EntryResolver
 * caches the last folder it stat'ed, so paths in one folder need one stat.
 */
#include "dupfinder/entry_identity.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "platform/path_parts.hpp"

namespace kit::dup {

// Folds inode and then device into the name's hash with one repeated shift-and-xor step.
size_t EntryIdHash::operator()(const EntryId& id) const {
  size_t hash = std::hash<std::string>()(id.name);
  hash ^= std::hash<uint64_t>()(id.inode) + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
  hash ^= std::hash<uint64_t>()(id.device) + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
  return hash;
}

bool EntryResolver::FolderOf(const std::string& path, EntryId& id) {
  std::string folder = DirectoryPart(path);
  if (folder.empty()) return false;
  // The cache compares folder strings exactly: "a/./f" and "a/f" each stat their own folder, yet
  // both give the same device and inode.
  if (!has_last_ || folder != last_folder_) {
    struct stat st;
    // On failure the cached folder is left as it was and `id` is untouched.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    last_folder_ = std::move(folder);
    last_device_ = static_cast<uint64_t>(st.st_dev);
    last_inode_ = static_cast<uint64_t>(st.st_ino);
    has_last_ = true;
  }
  id.device = last_device_;
  id.inode = last_inode_;
  return true;
}

bool EntryResolver::Entry(const std::string& path, EntryId& id) {
  if (!FolderOf(path, id)) return false;
  id.name = NamePart(path);
  return true;
}

bool EntryResolver::Contents(const std::string& path, EntryId& id) {
  struct stat st;
  // lstat looks at the path itself, so a link is seen as a link and not as its target.
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return Entry(path, id);
  // realpath resolves every link on the way. Its malloc'd result is released with free when
  // `target` goes out of scope.
  const std::unique_ptr<char, decltype(&::free)> target(::realpath(path.c_str(), nullptr), &::free);
  return target != nullptr && Entry(target.get(), id);
}

bool EntryResolver::Place(const std::string& path, EntryId& id) {
  struct stat st;
  // stat follows links, so a link to a folder counts as that folder.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.name.clear();
    return true;
  }
  return Entry(path, id);
}

}  // namespace kit::dup
