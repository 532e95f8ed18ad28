#pragma once
#include <string>

#include "dupfinder/scan/finder_kind.hpp"

namespace kit::bytetwin {

// One row for a file path; one row per file at or below a folder path, in
// listing order with each subfolder's rows where its entry was met. A path that
// is neither a file nor a folder that can be entered appends nothing, and
// nothing is reported. FIFOs, sockets and devices get no row; links back to a
// folder already on the walk's path are not entered again.
void ScanFilesAt(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows, kit::JobProgress& progress);

// Appends one unchecked row for `path` (name and directory part as written) if
// it names an existing file; its size is that of an open handle, or -1.
void AddFileRow(const std::string& path, dup::RowStore& rows);

class FileKind : public dup::FinderKind {
 public:
  FileKind();
  const dup::KindTraits& Traits() const override { return traits_; }
  void ScanPath(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows,
                kit::JobProgress& progress) const override;
  // The file's CRC-32 and content digest in one read.
  dup::RowChecksum Checksum(const std::string& row_path, kit::JobProgress& progress) const override;
  // The checked file itself, its folder part resolved.
  std::vector<std::string> DeletePaths(const std::string& row_path, dup::ScanCursor& cursor) const override;

 private:
  dup::KindTraits traits_;
};

}  // namespace kit::bytetwin
