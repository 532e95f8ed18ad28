/*
 * Computes an entry's identity from its folder's device and inode plus its own name, and hashes
 * it. Entry, Contents and Place all go through FolderOf, which keeps one looked-up folder cached
 * across calls.
 */
#include "dupfinder/scan/entry_identity.hpp"

#include <functional>

#include "dupfinder/scan/entry_lookup.hpp"
#include "platform/path_parts.hpp"

namespace kit::dup {

size_t EntryIdHash::operator()(const EntryId& id) const {
  size_t hash = std::hash<std::string>()(id.name);
  // Each step mixes in the next hash with the constant and shifted copies of the running value, so
  // the order of name, inode and device matters.
  hash ^= std::hash<uint64_t>()(id.inode) + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
  hash ^= std::hash<uint64_t>()(id.device) + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
  return hash;
}

bool EntryResolver::FolderOf(const std::string& path, EntryId& id) {
  std::string folder = DirectoryPart(path);
  if (folder.empty()) return false;
  if (!has_last_ || folder != last_folder_) {
    uint64_t device = 0, inode = 0;
    bool is_folder = false;
    // A failed lookup leaves the cache untouched, and a folder part that leads to a non-folder is
    // refused.
    if (!LookUpEntry(folder, device, inode, is_folder) || !is_folder) return false;
    last_folder_ = std::move(folder);
    last_device_ = device;
    last_inode_ = inode;
    has_last_ = true;
  }
  id.device = last_device_;
  id.inode = last_inode_;
  return true;
}

bool EntryResolver::Entry(const std::string& path, EntryId& id) {
  if (!FolderOf(path, id)) return false;
  id.name = EntryName(path);
  return true;
}

bool EntryResolver::Contents(const std::string& path, EntryId& id) {
  const std::string contents = ContentsPath(path);
  return !contents.empty() && Entry(contents, id);
}

bool EntryResolver::Place(const std::string& path, EntryId& id) {
  uint64_t device = 0, inode = 0;
  bool folder = false;
  // A folder is its own place, with an empty name. Anything else, including a path that cannot be
  // looked up, falls to Entry.
  if (LookUpEntry(path, device, inode, folder) && folder) {
    id.device = device;
    id.inode = inode;
    id.name.clear();
    return true;
  }
  return Entry(path, id);
}

}  // namespace kit::dup
