#pragma once
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dupfinder/scan/finder_kind.hpp"
#include "platform/io_error.hpp"

namespace kit::dup::testing {

// A kind whose rows are made by the test and whose checksums come from a table.
// ScanPath finds the rows `listings` holds for a path; `on_scan` runs first and may
// add rows of its own or press Cancel; a path listed nowhere cannot be entered.
class FakeKind : public FinderKind {
 public:
  explicit FakeKind(bool folder_rules = true) {
    traits_.checksum_skips_zero = folder_rules;
    traits_.only_dup_drops_zero_crc = folder_rules;
  }
  const KindTraits& Traits() const override { return traits_; }
  void ScanPath(const std::string& path, ScanCursor&, RowStore& rows, JobProgress& progress) const override;
  RowChecksum Checksum(const std::string& row_path, JobProgress&) const override {
    const std::string path = Key(row_path);
    ++calls;
    std::lock_guard lock(mutex_);
    {
      const auto it = calls_per_path_.try_emplace(path, 0).first;
      ++it->second;
    }
    const auto it = sums.find(path);
    if (it == sums.end()) throw IoError(2, ENOENT);
    return it->second;
  }
  std::vector<std::string> DeletePaths(const std::string& row_path, ScanCursor&) const override {
    const auto it = files.find(Key(row_path));
    if (it == files.end()) throw IoError(5, EACCES);
    return it->second;
  }
  int CallsFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = calls_per_path_.find(path);
    return it == calls_per_path_.end() ? 0 : it->second;
  }

  std::map<std::string, std::vector<std::pair<std::string, int64_t>>> listings;  // path: names and sizes
  std::function<void(const std::string& path, RowStore& rows, JobProgress& progress)> on_scan;
  std::map<std::string, RowChecksum> sums;
  std::map<std::string, std::vector<std::string>> files;
  mutable std::atomic<int> calls{0};

 private:
  // Tables are keyed by "/d/<name>"; the Windows build joins a row's path with '\\'.
  static std::string Key(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
  }

  KindTraits traits_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, int> calls_per_path_;
};

// Appends a row "/d/<name>" of the given size.
inline Row& AddRow(RowStore& store, const std::string& name, int64_t size) {
  Row row;
  row.folder = store.texts.Add("/d");
  row.name = store.texts.Add(name);
  row.size = size;
  return store.rows.emplace_back(row);
}

// The same with a CRC cell and a content digest.
inline Row& AddSummed(RowStore& store, const std::string& name, int64_t size, uint32_t crc, uint64_t digest = 1) {
  Row& row = AddRow(store, name, size);
  row.has_crc = true;
  row.crc = crc;
  row.digest = {digest, digest};
  return row;
}

inline void FakeKind::ScanPath(const std::string& path, ScanCursor&, RowStore& rows, JobProgress& progress) const {
  if (on_scan) on_scan(path, rows, progress);
  if (progress.Cancelled()) return;
  const auto it = listings.find(path);
  if (it == listings.end()) throw IoError(5, EACCES);
  for (const auto& [name, size] : it->second) AddRow(rows, name, size);
}

inline std::vector<std::string> Names(const RowStore& store) {
  std::vector<std::string> names;
  for (const Row& row : store.rows) names.emplace_back(store.Name(row));
  return names;
}

}  // namespace kit::dup::testing
