#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "checksum/crc32.hpp"
#include "dupfinder/content_reader.hpp"
#include "dupfinder/file_access.hpp"
#include "dupfinder/xxh3_stream.hpp"
#include "platform/unique_fd.hpp"
#include "platform/win/win_error.hpp"

namespace kit::dup {

namespace {
constexpr DWORD kBlock = 1 << 20;
constexpr size_t kSlice = 64 << 10;
}  // namespace

struct ContentReader::State {
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kBlock);
  Xxh3Stream xxh;
};

ContentReader::ContentReader() : state_(std::make_unique<State>()) {}
ContentReader::~ContentReader() = default;

// Errors carry the Windows error codes ("File not found", "File access denied", ...).
RowChecksum ContentReader::Read(int dir_fd, const char* name, Progress* progress) {
  const UniqueFd owner(OpenAt(dir_fd, name, O_RDONLY));
  if (!owner) throw LastIoError();
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(owner.get()));
  // Only a file on a disk is read: a pipe or device that took the file's place is not.
  if (GetFileType(handle) != FILE_TYPE_DISK) throw IoErrorFromWin32(ERROR_INVALID_FUNCTION);
  state_->xxh.Reset();
  uint32_t crc = 0xFFFFFFFFu;
  unsigned char* const buffer = state_->buffer.data();
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, kBlock, &got, nullptr)) throw LastIoError();
    if (got == 0) break;
    // Both sums take the block a slice at a time, so the second finds the
    // bytes still in the core's cache.
    for (size_t at = 0; at < got; at += kSlice) {
      const size_t length = std::min<size_t>(kSlice, got - at);
      crc = UpdateCrc(crc, buffer + at, static_cast<int64_t>(length));
      state_->xxh.Update(buffer + at, length);
    }
    if (progress) progress->bytes_done.fetch_add(got, std::memory_order_relaxed);
  }
  return {crc ^ 0xFFFFFFFFu, state_->xxh.Digest()};
}

}  // namespace kit::dup
