#pragma once
#include <string>
#include <vector>

#include "dupfinder/content/content_reader.hpp"
#include "dupfinder/content/xxh3_stream.hpp"
#include "dupfinder/scan/finder_kind.hpp"
#include "dupfinder/scan/folder_listing.hpp"

namespace kit::foldertwin {

// Rows for every folder at or below `path`, in pre-order: name, parent folder,
// summed size of the files directly in it. Nothing for a path that is not an
// existing folder; IoError when it exists but cannot be entered. Subfolders
// that cannot be entered, and links back to a folder already on the walk's
// path, are passed over.
void ScanFolderTree(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows, kit::JobProgress& progress);

// The sum of OpenFileSize over the files directly in the open folder (a file
// that cannot be opened counts -1; a link that points nowhere is no file).
int64_t FolderSize(int dir_fd, const std::vector<dup::FolderEntry>& entries);

// What FolderCrc keeps between folders on one thread, so a folder costs no
// allocation once the lists have grown.
struct FolderCrcBuffers {
  dup::ContentReader reader;
  dup::Xxh3Stream digest;
  std::vector<dup::FolderEntry> entries;
  std::vector<dup::RowChecksum> files;
};

// The folder checksum (the CRC texts of its files, sorted, fed into a zero
// register) and the digest of its files' digests in the same order.
dup::RowChecksum FolderCrc(const std::string& path, FolderCrcBuffers& buffers, kit::JobProgress* progress = nullptr);

// Full paths of the files directly in the folder, the folder's links resolved.
std::vector<std::string> FolderFiles(const std::string& path);

class FolderKind : public dup::FinderKind {
 public:
  FolderKind();
  const dup::KindTraits& Traits() const override { return traits_; }
  void ScanPath(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows,
                kit::JobProgress& progress) const override;
  dup::RowChecksum Checksum(const std::string& row_path, kit::JobProgress& progress) const override;
  std::vector<std::string> DeletePaths(const std::string& row_path, dup::ScanCursor& cursor) const override;

 private:
  dup::KindTraits traits_;
};

}  // namespace kit::foldertwin
