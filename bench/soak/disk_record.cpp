/*
 * Records each path's owner, group, mode and extended attributes under some roots, together with a
 * hash of every regular file's bytes, and compares a record taken before a command with one taken
 * after it. RecordDisk walks each root and passes every path to Record. CheckFactsKept and
 * CheckNothingLost read the two records and add one fault to the CheckLog for each difference.
 * Contents are keyed by hash, so files with equal bytes share one entry.
 */
#include "bench/soak/disk_record.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "bench/soak/tree_dress.hpp"

namespace fs = std::filesystem;

namespace kit::soak {
namespace {

// Two lowercase digits per byte, high nibble first: byte 0x3f gives "3f".
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// True for the folder itself or for a path that goes on with '/', so "/a/bc" is not under "/a/b".
bool Under(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

void Record(const std::string& path, const std::string& no_contents, DiskRecord& record) {
  struct stat st;
  // lstat records a link as itself, not its target; a path that vanished during the walk is
  // skipped.
  if (::lstat(path.c_str(), &st) != 0) return;
  PathFacts facts;
  facts.uid = st.st_uid;
  facts.gid = st.st_gid;
  facts.mode = st.st_mode;
  for (const auto& [name, value] : ReadAttributes(path)) facts.attributes += name + "=" + Hex(value) + " ";
  record.paths.emplace(path, std::move(facts));
  // emplace keeps the first path seen for a hash, and hashing reads the file's whole bytes.
  if (S_ISREG(st.st_mode) && !Under(path, no_contents))
    record.contents.emplace(std::hash<std::string>{}(Bytes(path)), path);
}

}  // namespace

// uid:gid, then the mode in six octal digits, e.g. "1000:1000 100644" for a plain rw-r--r-- file;
// attributes follow after a space only when there are any.
std::string FactsText(const PathFacts& facts) {
  char text[64];
  std::snprintf(text, sizeof text, "%u:%u %06o", static_cast<unsigned>(facts.uid), static_cast<unsigned>(facts.gid),
                static_cast<unsigned>(facts.mode));
  return text + (facts.attributes.empty() ? std::string() : " " + facts.attributes);
}

DiskRecord RecordDisk(const std::vector<std::string>& roots, const std::string& no_contents) {
  DiskRecord record;
  for (const std::string& root : roots) {
    Record(root, no_contents, record);
    std::error_code error;
    // Unreadable folders are skipped, and an error ends the walk of this root but not of the
    // others.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) Record(it->path().string(), no_contents, record);
  }
  return record;
}

void CheckFactsKept(const std::string& command, const DiskRecord& before, const DiskRecord& after, const NewPaths& made,
                    CheckLog& log) {
  for (const auto& [path, facts] : after.paths) {
    const auto was = before.paths.find(path);
    if (was != before.paths.end()) {
      if (!(was->second == facts)) {
        log.Fault(command + " changed a path's owner, mode or attributes: " + path + " was " + FactsText(was->second) +
                  ", is " + FactsText(facts));
      }
      continue;
    }
    // A new path passes if it is under a made_freely folder; otherwise it must appear in moved,
    // and its source must have existed before with equal facts.
    bool free = false;
    for (const std::string& folder : made.made_freely) free = free || Under(path, folder);
    if (free) continue;
    const auto from = made.moved.find(path);
    if (from == made.moved.end()) {
      log.Fault(command + " made a path that was not there: " + path + " " + FactsText(facts));
      continue;
    }
    const auto origin = before.paths.find(from->second);
    if (origin == before.paths.end()) {
      log.Fault(command + " made " + path + " from " + from->second + ", which was not there before");
    } else if (!(origin->second == facts)) {
      log.Fault(command + " made " + path + " from " + from->second + " with other facts: " + FactsText(facts) +
                ", was " + FactsText(origin->second));
    }
  }
}

void CheckNothingLost(const std::string& command, const DiskRecord& before, const DiskRecord& after, CheckLog& log) {
  // Only hashes are compared: bytes count as kept if any file afterwards has the same hash,
  // whatever its path.
  for (const auto& [digest, path] : before.contents) {
    if (!after.contents.count(digest)) log.Fault(command + " lost the bytes " + path + " held");
  }
}

}  // namespace kit::soak
