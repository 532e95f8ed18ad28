#pragma once
#include <QMimeData>
#include <string>
#include <vector>

namespace kit {

// The paths of the files and folders in a drop's URI list, in order: file URLs of this
// machine (no host, or "localhost") with an absolute path. Escapes are decoded byte for
// byte, so a name that is not UTF-8 arrives as the bytes it has on disk. A URL of another
// host, a relative or empty path, or one holding a NUL byte names no file here and is
// left out.
std::vector<std::string> DroppedPaths(const QMimeData& data);

}  // namespace kit
