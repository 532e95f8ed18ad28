/*
 * Checks that run after each soak batch compare the duplicate finder's rows and Delete's trash
 * with the disk, writing counts and fault lines into a CheckLog. CheckRows holds each row against
 * stat and a fresh CRC. ExpectTrash turns the checked rows and their partner groups into a
 * TrashExpectation. CheckTrash and CheckNoLastCopyUntold then hold the trash's info files against
 * that expectation. The trash is read in its files/ and info/ layout, each Path= unescaped, and
 * EmptyTrash clears both halves for the next batch.
 */
#include "bench/soak/soak_checks.hpp"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>

#include "bench/soak/tree_mutator.hpp"
#include "checksum/crc32.hpp"
#include "dupfinder/rows/partner_groups.hpp"
#include "foldertwin/folder_kind.hpp"

namespace fs = std::filesystem;

namespace kit::soak {
namespace {

// Only the owner's read bit counts; the process's actual rights are not consulted.
bool Readable(const struct stat& st) { return (st.st_mode & S_IRUSR) != 0; }

// The size cell the finders' rule gives a folder: the sum of its direct files' sizes,
// -1 for each that cannot be opened; a link that points nowhere is no file.
bool FolderFacts(const std::string& path, int64_t& size, bool& all_readable) {
  // The sum is unsigned, so each unreadable file's -1 wraps to subtract one: files of 10 and 20
  // bytes plus an unreadable one give 29. stat follows links, so a link to a regular file counts
  // with its target's size.
  uint64_t sum = 0;
  all_readable = true;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path, error)) {
    struct stat st;
    if (::stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    all_readable = all_readable && Readable(st);
    sum += Readable(st) ? static_cast<uint64_t>(st.st_size) : static_cast<uint64_t>(-1);
  }
  size = static_cast<int64_t>(sum);
  // A listing error returns false, and size and all_readable then hold whatever was summed before
  // it.
  return !error;
}

// Only the folder part goes through realpath, so a final link stays unresolved: "/t/l/f" with /t/l
// linking to /x gives "/x/f". The path comes back unchanged when it has no slash or its folder
// cannot be resolved.
std::string Resolved(const std::string& path) {
  const size_t slash = path.rfind('/');
  char buffer[PATH_MAX];
  if (slash == std::string::npos || !::realpath(path.substr(0, slash).c_str(), buffer)) return path;
  return std::string(buffer) + path.substr(slash);
}

// Each % with two more bytes after it becomes one byte read from those two hex digits, so "%41"
// gives "A". A % too close to the end is copied as it is.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool Inside(const std::string& path, const std::string& folder) {
  // A path equal to `folder` is excluded, but a bare trailing slash, "/t/" under "/t", already
  // counts.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

void CheckLog::Fault(const std::string& line) {
  // Faults past the first 200 are dropped, keeping the log bounded when a batch goes badly; the
  // counters are unaffected.
  if (faults.size() < 200) faults.push_back(line);
}

void CheckRows(const dup::RowStore& store, RowKind kind, const TreeMutator& mutator, CheckLog& log,
               std::map<std::string, int> refilled) {
  // Rows are partners when size, CRC and digest all agree; rows without a CRC take no part.
  std::map<std::tuple<int64_t, uint32_t, dup::ContentDigest>, int> partners;
  for (const dup::Row& row : store.rows) {
    if (row.has_crc) ++partners[{row.size, row.crc, row.digest}];
  }
  foldertwin::FolderCrcBuffers buffers;
  std::string path;
  for (const dup::Row& row : store.rows) {
    store.RowPath(row, path);
    // A marked row's own entry is part of the count, so it needs 2 or more to have a partner.
    if (row.marked && (!row.has_crc || partners[{row.size, row.crc, row.digest}] < 2)) {
      log.Fault("marked without a partner in the list: " + path);
    }
    // Rows the mutator accounts for are counted and skipped before any disk check.
    if (mutator.Explains(path)) {
      ++log.rows_explained;
      continue;
    }
    const auto differs = [&](const std::string& line) {
      // `refilled` is a copy, so spending its allowance leaves the caller's map alone; a path
      // listed twice before the undo excuses two differing rows.
      if (const auto undone = refilled.find(path); undone != refilled.end() && undone->second > 0) {
        --undone->second;
        ++log.rows_refilled;
      } else {
        log.Fault(line);
      }
    };
    struct stat st;
    // stat follows links, so a link to an entry of the right kind counts as there.
    const bool exists =
        ::stat(path.c_str(), &st) == 0 && (kind == RowKind::kFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    if (!exists) {
      differs("row of an entry that is not there: " + path);
      continue;
    }
    int64_t size = 0;
    bool readable = true;
    if (kind == RowKind::kFile) {
      readable = Readable(st);
      size = readable ? st.st_size : -1;
    } else if (!FolderFacts(path, size, readable)) {
      log.Fault("folder row that cannot be listed: " + path);
      continue;
    }
    if (size != row.size) {
      differs("size " + std::to_string(row.size) + " in the list, " + std::to_string(size) + " on disk: " + path);
      continue;
    }
    // Unreadable entries skip the CRC, because their bytes could not be read; buffers are reused
    // across folder rows.
    if (row.has_crc && readable) {
      const uint32_t crc = kind == RowKind::kFile ? FileCrc(path) : foldertwin::FolderCrc(path, buffers).crc;
      if (crc != row.crc) {
        differs("CRC " + CrcText(row.crc) + " in the list, " + CrcText(crc) + " on disk: " + path);
        continue;
      }
    }
    ++log.rows_matched;
  }
}

TrashExpectation ExpectTrash(const dup::RowStore& store, RowKind kind) {
  TrashExpectation expected;
  expected.kind = kind;
  const dup::PartnerGroups groups = dup::GroupPartners(store.rows);
  std::vector<char> group_checked(groups.count, 0);
  for (size_t i = 0; i < store.rows.size(); ++i) {
    // Only rows that groups.Duplicated accepts mark their group as having a checked member.
    if (store.rows[i].checked && groups.Duplicated(i)) group_checked[groups.id_of[i]] = 1;
  }
  expected.kept_of_group.assign(groups.count, {});
  for (size_t i = 0; i < store.rows.size(); ++i) {
    const dup::Row& row = store.rows[i];
    // A group whose every row is checked gets an empty kept_of_group entry.
    if (!row.checked && groups.Duplicated(i) && group_checked[groups.id_of[i]]) {
      expected.kept.push_back(store.RowPath(row));
      expected.kept_of_group[groups.id_of[i]].push_back(expected.kept.back());
    }
  }
  for (size_t i = 0; i < store.rows.size(); ++i) {
    const dup::Row& row = store.rows[i];
    if (!row.checked) continue;
    const std::string path = store.RowPath(row);
    std::string resolved;
    // Folder rows are resolved whole, but file rows only in their folder part, so a checked file
    // that is itself a link keeps its own name. A failed realpath leaves `resolved` empty, and
    // only `path` is stored.
    if (kind == RowKind::kFolder) {
      char buffer[PATH_MAX];
      if (::realpath(path.c_str(), buffer)) resolved = buffer;
    } else {
      resolved = Resolved(path);
    }
    // Both names are stored, so a trash Path= written in either form is found.
    for (const std::string& name : {path, resolved}) {
      if (name.empty()) continue;
      expected.checked.insert(name);
      if (groups.Duplicated(i)) expected.group_of[name] = groups.id_of[i];
    }
  }
  return expected;
}

std::vector<TrashedEntry> ListTrash(const std::string& trash) {
  std::vector<TrashedEntry> entries;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(trash + "/info", error)) {
    TrashedEntry trashed;
    trashed.info = entry.path().string();
    std::ifstream in(trashed.info);
    std::string line;
    while (std::getline(in, line)) {
      // Only the last Path= line is kept; an info file without one leaves `original` empty.
      if (line.rfind("Path=", 0) == 0) trashed.original = Unescape(line.substr(5));
    }
    std::string name = entry.path().filename().string();
    // The length of ".trashinfo" comes off the info file's name to give the moved entry's name
    // under files/.
    name.resize(name.size() - std::string(".trashinfo").size());
    trashed.moved = trash + "/files/" + name;
    entries.push_back(std::move(trashed));
  }
  return entries;
}

void CheckTrash(const std::string& trash, const std::string& tree, const TrashExpectation& expected, CheckLog& log) {
  for (const TrashedEntry& entry : ListTrash(trash)) {
    const std::string& original = entry.original;
    ++log.trashed;
    struct stat st;
    // lstat lets a link in files/ count as present even when it points nowhere.
    if (::lstat(entry.moved.c_str(), &st) != 0) log.Fault("trash info without its entry: " + entry.info);
    if (!Inside(original, tree)) log.Fault("trashed from outside the tree: " + original);
    if (!expected.confirmed) log.Fault("trashed though the delete was declined: " + original);
    // For the folder kind Delete trashes files inside checked folders, so the file's parent path
    // is looked up.
    const std::string owner = expected.kind == RowKind::kFile ? original : original.substr(0, original.rfind('/'));
    if (!expected.checked.count(owner)) {
      log.Fault("trashed but not checked: " + original);
    } else {
      ++log.trash_checked;
    }
  }
}

void EmptyTrash(const std::string& trash) {
  std::error_code error;
  // Moved entries may have lost their permissions: give them back before removing.
  for (const auto& entry :
       fs::recursive_directory_iterator(trash, fs::directory_options::skip_permission_denied, error)) {
    // The iterator opens a folder only on its next increment, after its owner rights were added
    // here, so folders closed to their owner can still be walked.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  for (const char* part : {"/files", "/info"}) {
    // Only the contents of files/ and info/ are removed; the two folders stay for the next batch.
    for (const auto& entry : fs::directory_iterator(trash + part, error)) fs::remove_all(entry.path(), error);
  }
}

std::string Bytes(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};  // a folder cannot be read as bytes
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The number after `label` in the question's note, 0 when it says nothing of it.
int64_t NoteCount(const std::string& note, const std::string& label) {
  const size_t at = note.find(label);
  // strtoll skips leading spaces and stops at the first non-digit; a label followed by no number
  // gives 0.
  return at == std::string::npos ? 0 : std::strtoll(note.c_str() + at + label.size(), nullptr, 10);
}

}  // namespace

void CheckNoLastCopyUntold(const std::string& trash, const TrashExpectation& expected, const std::string& note,
                           CheckLog& log) {
  std::error_code error;
  std::set<size_t> lost_groups;
  std::string lost_example;
  // Info files are read as ListTrash reads them; entries missing under files/ are skipped.
  for (const auto& entry : fs::directory_iterator(trash + "/info", error)) {
    std::ifstream in(entry.path());
    std::string line, original;
    while (std::getline(in, line)) {
      if (line.rfind("Path=", 0) == 0) original = Unescape(line.substr(5));
    }
    std::string name = entry.path().filename().string();
    name.resize(name.size() - std::string(".trashinfo").size());
    const std::string moved = trash + "/files/" + name;
    struct stat st;
    if (::lstat(moved.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) log.Fault("a folder went to the trash: " + original);
    if (!S_ISREG(st.st_mode)) continue;
    const std::string owner = expected.kind == RowKind::kFile ? original : original.substr(0, original.rfind('/'));
    const auto group = expected.group_of.find(owner);
    if (group == expected.group_of.end()) continue;  // no partner: no copy was promised
    ++log.last_copies_checked;
    std::set<std::string> kept_bytes;
    // Kept bytes are read now, not when Delete asked, so a kept copy rewritten in the meantime no
    // longer matches the trashed bytes.
    for (const std::string& kept : expected.kept_of_group[group->second]) {
      if (expected.kind == RowKind::kFile) {
        kept_bytes.insert(Bytes(kept));
        continue;
      }
      // For folders, each direct regular file of every kept folder counts as a holder of the
      // bytes.
      for (const auto& file : fs::directory_iterator(kept, error)) {
        if (file.is_regular_file(error)) kept_bytes.insert(Bytes(file.path().string()));
      }
    }
    if (!kept_bytes.count(Bytes(moved))) {
      // A group is counted once however many of its entries lost their bytes; lost_example keeps
      // the last such path.
      lost_groups.insert(group->second);
      lost_example = original;
    }
  }
  // The note's two counts are summed, since either warning covers a group; more lost groups than
  // that sum makes one fault for the batch.
  const int64_t told = NoteCount(note, "ни одной копии: ") + NoteCount(note, "изменившихся после поиска: ");
  if (static_cast<int64_t>(lost_groups.size()) > told) {
    log.Fault(std::to_string(lost_groups.size()) + " groups kept no copy, " + std::to_string(told) +
              " told; one: " + lost_example);
  }
}

std::string Snapshot(const std::string& folder) {
  std::ostringstream out;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    // Mode, size and nanosecond modification time are written out, so a rewrite that changes
    // either the size or the time shows up in a text comparison.
    out << entry.path().string() << ' ' << st.st_mode << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.'
        << st.st_mtim.tv_nsec << '\n';
  }
  return out.str();
}

uint64_t ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0, resident = 0;
  // The second field of statm is resident pages; a failed read leaves 0.
  statm >> pages >> resident;
  return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

uint64_t HeapInUseKiB() {
  const struct mallinfo2 info = ::mallinfo2();
  // uordblks is the bytes in use in heap blocks and hblkhd the bytes in mmapped blocks, so free
  // space is left out.
  return (info.uordblks + info.hblkhd) / 1024;
}

}  // namespace kit::soak
