/*
 * Computes a folder's checksum from the checksums of the regular files directly in it, and lists
 * those files' full paths for deletion. FolderKind exposes both, together with a tree scan,
 * through the dup interface. Checksum draws its buffers from PerThread storage. DeletePaths also
 * moves the scan cursor to the folder's normalised path.
 */
#include <algorithm>
#include <cerrno>

#include "checksum/crc32.hpp"
#include "foldertwin/folder_kind.hpp"
#include "platform/io_error.hpp"
#include "platform/per_thread.hpp"
#include "platform/unique_fd.hpp"

namespace kit::foldertwin {
namespace {

using dup::EntryKind;
using dup::FolderEntry;

}  // namespace

dup::RowChecksum FolderCrc(const std::string& path, FolderCrcBuffers& buffers, kit::JobProgress* progress) {
  const UniqueFd folder(dup::OpenFolderHandle(AT_FDCWD, path.c_str()));
  // errno is read right after the failed open, before any other call can change it.
  if (!folder) throw IoErrorFromErrno(errno);
  dup::ListFolder(folder.get(), buffers.entries);
  std::vector<dup::RowChecksum>& files = buffers.files;
  files.clear();
  for (const FolderEntry& entry : buffers.entries) {
    if (entry.kind == EntryKind::kFile)
      files.push_back(buffers.reader.Read(folder.get(), entry.name.c_str(), progress));
  }
  // CRC texts sort as the numbers they stand for; equal ones are ordered by
  // their digests so the folder digest does not depend on the listing order.
  std::sort(files.begin(), files.end(), [](const dup::RowChecksum& a, const dup::RowChecksum& b) {
    // The sort makes the result independent of the order in which the directory lists its files.
    return std::tie(a.crc, a.digest) < std::tie(b.crc, b.digest);
  });
  uint32_t crc = 0;
  buffers.digest.Reset();
  for (const dup::RowChecksum& file : files) {
    const std::string text = CrcText(file.crc);
    // Only the first 8 characters of each file's CRC text enter the folder CRC.
    crc = UpdateCrc(crc, text.data(), 8);
    unsigned char digest[16];
    // The low half fills bytes 0–7 and the high half bytes 8–15, least significant byte first. For
    // example, low = 0x0102 gives digest[0] = 0x02 and digest[1] = 0x01, whatever the host's byte
    // order.
    for (int i = 0; i < 8; ++i) {
      digest[i] = static_cast<unsigned char>(file.digest.low >> (8 * i));
      digest[8 + i] = static_cast<unsigned char>(file.digest.high >> (8 * i));
    }
    buffers.digest.Update(digest, sizeof digest);
  }
  return {crc, buffers.digest.Digest()};
}

std::vector<std::string> FolderFiles(const std::string& path) {
  const UniqueFd folder(dup::OpenFolderHandle(AT_FDCWD, path.c_str()));
  if (!folder) throw IoErrorFromErrno(errno);
  std::vector<FolderEntry> entries;
  dup::ListFolder(folder.get(), entries);
  // The folder as the system reports it once entered: links resolved, so the
  // trash notes where the files really lie.
  std::string base = dup::NormalPath(path);
  // An empty result from ResolvedPath means the path could not be resolved, so the normalised path
  // is kept.
  if (std::string real = dup::ResolvedPath(base); !real.empty()) base = std::move(real);
  std::vector<std::string> files;
  for (const FolderEntry& entry : entries) {
    if (entry.kind == EntryKind::kFile) files.push_back(dup::JoinPath(base, entry.name));
  }
  return files;
}

FolderKind::FolderKind() {
  traits_.checksum_skips_zero = true;
  traits_.only_dup_drops_zero_crc = true;
  traits_.checksum_moves_cursor = true;
}

void FolderKind::ScanPath(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows,
                          kit::JobProgress& progress) const {
  ScanFolderTree(path, cursor, rows, progress);
}

dup::RowChecksum FolderKind::Checksum(const std::string& row_path, kit::JobProgress& progress) const {
  return FolderCrc(row_path, PerThread<FolderCrcBuffers>(), &progress);
}

std::vector<std::string> FolderKind::DeletePaths(const std::string& row_path, dup::ScanCursor& cursor) const {
  std::vector<std::string> files = FolderFiles(row_path);
  // The files are listed before the cursor moves. If the listing throws, the cursor stays where it
  // was.
  cursor.MoveTo(dup::NormalPath(row_path));
  return files;
}

}  // namespace kit::foldertwin
