#include "dupfinder/rows/keep_rules.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "dupfinder/rows/list_commands.hpp"
#include "dupfinder/rows/partner_groups.hpp"
#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"

namespace kit::dup {
namespace {

constexpr size_t kNone = SIZE_MAX;

// What a rule decided per row: the copy stays, the rule knows nothing of it, or
// (neither) it may go.
struct Choice {
  std::vector<char> keep;
  std::vector<char> unknown;
};

// Unchecks every row, then in each group with a kept row checks the rows that
// are neither kept nor unknown.
KeepOutcome Apply(RowStore& store, const PartnerGroups& groups, const Choice& choice) {
  UncheckAll(store);
  KeepOutcome outcome;
  std::vector<char> group_kept(groups.count, 0);
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (groups.Duplicated(i) && choice.keep[i]) group_kept[groups.id_of[i]] = 1;
  }
  for (size_t g = 0; g < groups.count; ++g) outcome.groups += group_kept[g];
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (!groups.Duplicated(i)) continue;
    if (!choice.unknown.empty() && choice.unknown[i]) {
      ++outcome.rows_without_time;
      continue;
    }
    if (group_kept[groups.id_of[i]] && !choice.keep[i]) {
      store.rows[i].checked = true;
      ++outcome.rows_checked;
    }
  }
  return outcome;
}

// Keeps, per group, the row whose key `better` prefers; a later row wins a tie,
// since it is taken unless the best so far is strictly better.
template <typename Key, typename Better>
Choice KeepBest(const PartnerGroups& groups, size_t rows, Key key, Better better) {
  Choice choice;
  choice.keep.assign(rows, 0);
  std::vector<size_t> best(groups.count, kNone);
  using KeyType = decltype(key(size_t{0}));
  std::vector<KeyType> best_key(groups.count);
  for (size_t i = 0; i < rows; ++i) {
    if (!groups.Duplicated(i)) continue;
    const size_t g = groups.id_of[i];
    const KeyType k = key(i);
    if (best[g] == kNone || !better(best_key[g], k)) {
      best[g] = i;
      best_key[g] = k;
    }
  }
  for (const size_t i : best) {
    if (i != kNone) choice.keep[i] = 1;
  }
  return choice;
}

// A folder as the folder cells spell it: without a separator at its end, but
// for a root ("/", "C:\\").
std::string_view Trimmed(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == kNativePaths.separator &&
         kNativePaths.delimiters.find(folder[folder.size() - 2]) == std::string_view::npos)
    folder.remove_suffix(1);
  return folder;
}

// Whether `row_folder` is one of `folders` or below one: it or one of the folders
// above it, cut at a separator, is in the set.
bool InFolders(std::string_view row_folder, const std::unordered_set<std::string_view>& folders) {
  for (std::string_view part = row_folder;;) {
    if (folders.contains(part)) return true;
    const size_t cut = part.find_last_of(kNativePaths.separator);
    if (cut == std::string_view::npos || cut + 1 == part.size()) return false;  // nothing above, or a root
    if (folders.contains(row_folder.substr(0, cut + 1))) return true;           // a root above ("/", "C:\\")
    if (cut == 0) return false;
    part = part.substr(0, cut);
  }
}

size_t Characters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

KeepOutcome KeepInFolders(RowStore& store, const std::vector<std::string_view>& folders) {
  std::unordered_set<std::string_view> wanted;
  for (const std::string_view folder : folders) wanted.insert(Trimmed(folder));
  const PartnerGroups groups = GroupPartners(store.rows);
  Choice choice;
  choice.keep.assign(store.rows.size(), 0);
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (groups.Duplicated(i)) choice.keep[i] = InFolders(store.Folder(store.rows[i]), wanted);
  }
  return Apply(store, groups, choice);
}

KeepOutcome KeepInFoldersOf(RowStore& store, const std::vector<size_t>& selected) {
  std::vector<std::string_view> folders;
  for (const size_t row : selected) {
    if (row < store.rows.size()) folders.push_back(store.Folder(store.rows[row]));
  }
  if (folders.empty()) return {};
  return KeepInFolders(store, folders);
}

std::optional<ModTime> ReadModTime(const std::string& path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(std::filesystem::path(path), error);
  if (error) return std::nullopt;
  const auto system = std::chrono::file_clock::to_sys(time);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
}

std::vector<std::optional<ModTime>> ReadRowTimes(const RowStore& store, const FinderKind& kind, ScanCursor& cursor,
                                                 const ModTimeReader& read, const std::function<bool()>& cancelled) {
  const PartnerGroups groups = GroupPartners(store.rows);
  std::vector<std::optional<ModTime>> times(store.rows.size());
  std::string row_path;
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (!groups.Duplicated(i)) continue;
    if (cancelled && cancelled()) break;
    store.RowPath(store.rows[i], row_path);
    std::vector<std::string> files;
    try {
      files = kind.DeletePaths(row_path, cursor);
    } catch (const IoError&) {
      continue;
    }
    // A copy with a file whose time is unknown has no known newest time.
    std::optional<ModTime> newest;
    for (const std::string& file : files) {
      const std::optional<ModTime> time = read(file);
      if (!time) {
        newest.reset();
        break;
      }
      if (!newest || *time > *newest) newest = time;
    }
    times[i] = newest;
  }
  return times;
}

KeepOutcome KeepByTime(RowStore& store, KeepAge age, const std::vector<std::optional<ModTime>>& times) {
  const PartnerGroups groups = GroupPartners(store.rows);
  const size_t rows = store.rows.size();
  Choice choice;
  choice.unknown.assign(rows, 0);
  for (size_t i = 0; i < rows; ++i) choice.unknown[i] = i >= times.size() || !times[i];
  // Unknown rows never win: they compare as the worst time.
  const ModTime worst = age == KeepAge::kOldest ? INT64_MAX : INT64_MIN;
  const auto key = [&](size_t i) { return choice.unknown[i] ? worst : *times[i]; };
  if (age == KeepAge::kOldest) {
    choice.keep = KeepBest(groups, rows, key, [](ModTime best, ModTime k) { return best < k; }).keep;
  } else {
    choice.keep = KeepBest(groups, rows, key, [](ModTime best, ModTime k) { return best > k; }).keep;
  }
  for (size_t i = 0; i < rows; ++i) {
    if (choice.unknown[i]) choice.keep[i] = 0;
  }
  return Apply(store, groups, choice);
}

KeepOutcome KeepShortestPath(RowStore& store) {
  const PartnerGroups groups = GroupPartners(store.rows);
  const auto length = [&](size_t i) {
    const Row& row = store.rows[i];
    return Characters(store.Folder(row)) + 1 + Characters(store.Name(row));
  };
  const Choice choice = KeepBest(groups, store.rows.size(), length, [](size_t best, size_t k) { return best < k; });
  return Apply(store, groups, choice);
}

}  // namespace kit::dup
