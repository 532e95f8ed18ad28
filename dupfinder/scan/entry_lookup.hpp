#pragma once
#include <cstdint>
#include <string>

namespace kit::dup {

// What the system tells of one path, for the entry identities of entry_identity.hpp.

// The device and inode (on Windows: volume serial and file index) of what `path`
// leads to, links followed, and whether it is a folder. False when it cannot be looked at.
bool LookUpEntry(const std::string& path, uint64_t& device, uint64_t& inode, bool& folder);

// The last component of `path` as it names the entry in its folder.
std::string EntryName(const std::string& path);

// The path whose entry holds what `path` reads: `path` itself, or for a link the end
// of its chain. Empty when there is nothing to read (missing, or a link to nowhere).
std::string ContentsPath(const std::string& path);

}  // namespace kit::dup
