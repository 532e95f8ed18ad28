#include <QStandardPaths>

#include "platform/qt/runtime_folder.hpp"

namespace kit {

// Qt's runtime location on Windows is a folder of the user's own already, and Qt asks for no
// environment variable to find it.
QString PrivateRuntimeFolder() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

void UsePrivateRuntimeFolderIfNone() {}

}  // namespace kit
