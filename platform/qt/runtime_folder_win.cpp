#include <QDir>

#include "platform/qt/runtime_folder.hpp"

namespace kit {

// Windows has no runtime folder to miss: the temporary folder is the user's own
// (under the profile), and Qt asks nothing of the environment.
QString PrivateRuntimeFolder() { return QDir::tempPath(); }

void UsePrivateRuntimeFolderIfNone() {}

}  // namespace kit
