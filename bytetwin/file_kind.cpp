#include "bytetwin/file_kind.hpp"

#include "dupfinder/content/content_reader.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "platform/path_parts.hpp"
#include "platform/per_thread.hpp"

namespace kit::bytetwin {

FileKind::FileKind() {
  traits_.checksum_skips_zero = false;
  traits_.only_dup_drops_zero_crc = false;
  traits_.checksum_moves_cursor = false;
}

void FileKind::ScanPath(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows,
                        kit::JobProgress& progress) const {
  ScanFilesAt(path, cursor, rows, progress);
}

dup::RowChecksum FileKind::Checksum(const std::string& row_path, kit::JobProgress& progress) const {
  return PerThread<dup::ContentReader>().Read(AT_FDCWD, row_path.c_str(), &progress);
}

std::vector<std::string> FileKind::DeletePaths(const std::string& row_path, dup::ScanCursor&) const {
  // The folder part resolved, so the trash notes where the file really lies. A
  // link to a file stays a link: the link goes, not its target.
  const std::string folder = dup::ResolvedPath(DirectoryPart(row_path));
  if (folder.empty()) return {row_path};
  return {dup::JoinPath(folder, NamePart(row_path))};
}

}  // namespace kit::bytetwin
