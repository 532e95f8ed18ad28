#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dupfinder/rows/row_store.hpp"
#include "dupfinder/scan/scan_cursor.hpp"
#include "platform/job_progress.hpp"

namespace kit::dup {

// CRC-32 and content digest of one row, taken in the same read.
struct RowChecksum {
  uint32_t crc = 0;
  ContentDigest digest;
  friend bool operator==(const RowChecksum&, const RowChecksum&) = default;
};

// The fixed facts of a kind.
struct KindTraits {
  bool checksum_skips_zero = false;      // the checksum stage skips size "0" as well as "-1"
  bool only_dup_drops_zero_crc = false;  // "keep only duplicates" drops CRC "00000000"
  bool checksum_moves_cursor = false;    // a row's checksum enters the row's folder
};

// One finder kind: folder or file. Scan and Checksum run on worker threads;
// Checksum may run on several at once and must not touch shared state.
class FinderKind {
 public:
  virtual ~FinderKind() = default;
  virtual const KindTraits& Traits() const = 0;

  // Appends the rows for one path (relative paths resolve against `cursor`; a
  // folder scan moves it). Watches `progress` for Cancel and returns early with
  // the rows found so far. Throws IoError where the kind reports failures.
  virtual void ScanPath(const std::string& path, ScanCursor& cursor, RowStore& rows, JobProgress& progress) const = 0;

  // The CRC-32 (as the CRC cell shows it) and content digest of the row at
  // `row_path`. Adds the bytes it reads to progress.done. Throws IoError.
  virtual RowChecksum Checksum(const std::string& row_path, JobProgress& progress) const = 0;

  // Bytes Checksum will read for this row, for progress only (0 when unknown).
  virtual uint64_t ChecksumBytes(const RowStore& /*rows*/, const Row& row) const { return row.size > 0 ? row.size : 0; }

  // The files a row stands for: what Delete sends to the trash when the row is
  // checked. Throws IoError when they cannot be collected; `cursor` follows the
  // folders entered.
  virtual std::vector<std::string> DeletePaths(const std::string& row_path, ScanCursor& cursor) const = 0;
};

}  // namespace kit::dup
