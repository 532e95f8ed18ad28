/*
 * Captures the trash before an undo of Delete, optionally occupies some original places the way a
 * user might, and afterwards checks the disk and the notices against that record. RecordTrash
 * stores each entry's bytes and the state of its original place. TakePlaces adds files at free
 * places. CheckUndo must run after the undo with the notices it showed, and it writes every
 * mismatch to the log.
 */
#include "bench/soak/undo_checks.hpp"

#include <sys/stat.h>

#include <cstdio>

namespace kit::soak {
namespace {

// Combines seconds and nanoseconds: 2 s and 5 ns give 2000000005.
int64_t MtimeNs(const struct stat& st) { return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec; }

}  // namespace

// lstat does not follow links, so a link already lying at the original place also counts as a
// taken place.
UndoExpectation RecordTrash(const std::string& trash) {
  UndoExpectation expected;
  for (TrashedEntry& entry : ListTrash(trash)) {
    UndoExpectation::Went went;
    went.bytes = Bytes(entry.moved);
    went.entry = std::move(entry);
    struct stat st;
    if (::lstat(went.entry.original.c_str(), &st) == 0) {
      went.place_taken = true;
      went.place_bytes = Bytes(went.entry.original);
      went.place_inode = st.st_ino;
      went.place_mtime_ns = MtimeNs(st);
    }
    expected.went.push_back(std::move(went));
  }
  return expected;
}

size_t TakePlaces(UndoExpectation& expected, std::mt19937& random, int one_in) {
  size_t taken = 0;
  for (UndoExpectation::Went& went : expected.went) {
    // Places already taken are left alone, and each free place is taken with a chance of 1 in
    // one_in, so one_in must be at least 1.
    if (went.place_taken || std::uniform_int_distribution<int>(0, one_in - 1)(random) != 0) continue;
    const std::string& place = went.entry.original;
    const std::string bytes = "taken before the undo: " + place;
    std::FILE* file = std::fopen(place.c_str(), "wbx");  // never over anything
    if (!file) continue;                                 // its folder has gone
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    struct stat st;
    // Only a place whose file can be stat'ed is recorded and counted.
    if (::lstat(place.c_str(), &st) != 0) continue;
    went.place_taken = true;
    went.place_bytes = bytes;
    went.place_inode = st.st_ino;
    went.place_mtime_ns = MtimeNs(st);
    ++taken;
  }
  return taken;
}

// The notices are joined, each ending in a newline, so that single lines can be searched across
// all of them.
void CheckUndo(const UndoExpectation& expected, const std::vector<std::string>& notices, CheckLog& log) {
  std::string notice;
  for (const std::string& text : notices) notice += text + "\n";
  size_t stayed = 0;
  for (const UndoExpectation::Went& went : expected.went) {
    const std::string& place = went.entry.original;
    struct stat st;
    const bool in_trash = ::lstat(went.entry.moved.c_str(), &st) == 0;
    // A taken place must keep its inode, modification time and bytes, and its entry must still be
    // in the trash.
    if (went.place_taken) {
      if (::lstat(place.c_str(), &st) != 0 || st.st_ino != went.place_inode || MtimeNs(st) != went.place_mtime_ns ||
          Bytes(place) != went.place_bytes) {
        log.Fault("the undo changed the file in the place of a trashed entry: " + place);
      }
      if (!in_trash) log.Fault("came back from the trash though its place was taken: " + place);
    }
    if (in_trash) {
      ++stayed;
      // An entry is named by a line that starts with its place followed by ": ", and that line
      // must come after an earlier one.
      if (notice.find("\n" + place + ": ") == std::string::npos)
        log.Fault("stayed in the trash, and no notice names it: " + place);
      continue;
    }
    ++log.undo_restored;
    // A taken place was checked above and never holds the restored entry.
    if (went.place_taken) continue;
    // Only a regular file counts as back at its place.
    if (::lstat(place.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      log.Fault("went from the trash, but is not at its place: " + place);
    } else if (Bytes(place) != went.bytes) {
      log.Fault("came back from the trash with other bytes: " + place);
    }
  }
  log.undo_stayed += stayed;
  if (stayed == 0 && !notices.empty()) log.Fault("an undo that brought everything back told: " + notice);
  // The count must end a line: with 2 entries left, the text "файлов: 2\n" is looked for.
  if (stayed > 0 && notice.find("файлов: " + std::to_string(stayed) + "\n") == std::string::npos)
    log.Fault(std::to_string(stayed) + " entries stayed in the trash; the notice: " + notice);
}

}  // namespace kit::soak
