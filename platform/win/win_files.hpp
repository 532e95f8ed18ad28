#pragma once
#include <string>
#include <string_view>

namespace kit {

// The errno that stands nearest to a Windows error code: ENOENT, EACCES, EMFILE,
// ENAMETOOLONG, ENOTDIR, ENOSPC, else EIO.
int ErrnoFromWin32(unsigned long code);

// The path the system holds for an open handle (void* is a HANDLE), in the long form
// ("\\?\C:\a\b", "\\?\UNC\server\share\a") that lifts the length limit and takes every
// name as it is. Empty when the system does not say.
std::wstring FinalPathOf(void* handle);

// A long-form path in the usual spelling: "C:\a\b", "\\server\share\a".
std::wstring UsualPath(std::wstring_view long_path);

// The long form of a path, made absolute first ("C:\a\..\b" becomes "\\?\C:\b",
// "\\server\share\a" becomes "\\?\UNC\server\share\a"), so that the file calls take it at
// any length. A path already in that form, a device path or one the system cannot make
// whole stays as it is.
std::wstring LongFormPath(std::wstring_view path);

// Whether a path names its place without a working folder: "C:\x", "C:/x", "\\server\x".
bool IsAbsoluteWindowsPath(std::string_view path);

}  // namespace kit
