#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/soak/soak_checks.hpp"

namespace kit::soak {

// What a path is to its users: kind and mode bits, owner, group, and every extended
// attribute (ACLs among them).
struct PathFacts {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::string attributes;  // name=hex value, one after another, by name
  friend bool operator==(const PathFacts&, const PathFacts&) = default;
};
std::string FactsText(const PathFacts& facts);

// Every path under some folders with its facts, and the bytes of every plain file
// among them (as a digest) but those under `no_contents` (files a command writes for
// itself, such as the trash's info files), taken before a command and again after it.
struct DiskRecord {
  std::map<std::string, PathFacts> paths;
  std::map<uint64_t, std::string> contents;  // digest of a file's bytes, one path that held them
};
DiskRecord RecordDisk(const std::vector<std::string>& roots, const std::string& no_contents);

// Paths a command may make: `moved` gives for each new path the path it came from
// (a trashed entry's original, a restored entry's place in the trash), whose facts it
// must carry; paths under `made_freely` (the trash's info files) may be new with any facts.
struct NewPaths {
  std::map<std::string, std::string> moved;
  std::vector<std::string> made_freely;
};

// After `command`: no path that was there before has other facts now, and each new
// path is one it may make, with the facts it must carry.
void CheckFactsKept(const std::string& command, const DiskRecord& before, const DiskRecord& after, const NewPaths& made,
                    CheckLog& log);

// After `command`: the bytes of every file recorded before are still held by some file.
void CheckNothingLost(const std::string& command, const DiskRecord& before, const DiskRecord& after, CheckLog& log);

}  // namespace kit::soak
