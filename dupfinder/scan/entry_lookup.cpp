/*
 * POSIX lookups behind entry identities: stat gives device, inode and folder-ness, and lstat plus
 * realpath find what a link reads.
 */
#include "dupfinder/scan/entry_lookup.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "platform/path_parts.hpp"

namespace kit::dup {

bool LookUpEntry(const std::string& path, uint64_t& device, uint64_t& inode, bool& folder) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  folder = S_ISDIR(st.st_mode);
  return true;
}

std::string EntryName(const std::string& path) { return NamePart(path); }

std::string ContentsPath(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISLNK(st.st_mode)) return path;
  // realpath resolves the whole chain and fails when its end is missing, giving the empty path.
  // The unique_ptr frees its buffer.
  const std::unique_ptr<char, decltype(&::free)> target(::realpath(path.c_str(), nullptr), &::free);
  return target ? std::string(target.get()) : std::string();
}

}  // namespace kit::dup
