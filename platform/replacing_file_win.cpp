#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <functional>
#include <utility>

#include "platform/replacing_file.hpp"
#include "platform/temp_name.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_error.hpp"

namespace kit {
namespace {

std::function<void()>& BeforeReplace() {
  static std::function<void()> hook;
  return hook;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

// The temporary file is a C runtime descriptor over a handle created by its UTF-16 name.
ReplacingFile::ReplacingFile(const std::string& target, std::string temp_prefix)
    : target_(target), temp_prefix_(std::move(temp_prefix)) {
  const DWORD attributes = GetFileAttributesW(WideText(target_).c_str());
  // A folder or a read-only file is not replaced, as writing to it would fail.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0)
    throw IoErrorFromWin32(ERROR_ACCESS_DENIED);
  if (attributes != INVALID_FILE_ATTRIBUTES) replaces_ = StampOfPath(target_);

  TempNames names(target_, temp_prefix_);
  for (int attempt = 0; !fd_; ++attempt) {
    temp_ = names.Next();
    const HANDLE handle =
        CreateFileW(WideText(temp_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      temp_.clear();
      if (error != ERROR_FILE_EXISTS || attempt == 100) throw IoErrorFromWin32(error);
      continue;
    }
    fd_.reset(_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY));
    if (!fd_) {
      CloseHandle(handle);
      DeleteFileW(WideText(temp_).c_str());
      temp_.clear();
      throw IoErrorFromWin32(ERROR_TOO_MANY_OPEN_FILES);
    }
  }
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() {
  fd_.reset();
  if (!temp_.empty()) DeleteFileW(WideText(temp_).c_str());
  temp_.clear();
}

void ReplacingFile::Write(const uint8_t* data, size_t n) {
  while (n > 0) {
    const DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD done = 0;
    if (!WriteFile(HandleOf(fd_.get()), data, chunk, &done, nullptr)) throw LastIoError();
    if (done == 0) throw IoErrorFromWin32(ERROR_DISK_FULL);
    data += done;
    n -= done;
    written_ += done;
  }
}

bool ReplacingFile::Commit() {
  if (!FlushFileBuffers(HandleOf(fd_.get()))) throw LastIoError();
  fd_.reset();
  if (BeforeReplace()) BeforeReplace()();
  // As late as can be: the name must still hold what it held when this began. A new
  // file is moved without replacing, so one that took the name meanwhile stays.
  if (StampOfPath(target_) != replaces_) {
    Discard();
    return false;
  }
  if (!MoveFileExW(WideText(temp_).c_str(), WideText(target_).c_str(),
                   (replaces_ ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (!replaces_ && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      Discard();
      return false;
    }
    throw IoErrorFromWin32(error);
  }
  temp_.clear();
  flushed_ = written_;
  return true;
}

void SetBeforeReplaceForTesting(std::function<void()> hook) { BeforeReplace() = std::move(hook); }

}  // namespace kit
