#pragma once
#include <QString>

namespace kit {

// A folder of the user's own under the temporary folder, made by us, or checked
// to be ours and made private. Empty when the name is taken by something else.
QString PrivateRuntimeFolder();

// Outside a login session XDG_RUNTIME_DIR is unset and Qt says so on every start.
// Called before the QApplication is made, this points it at PrivateRuntimeFolder(),
// which Qt then uses without a word.
void UsePrivateRuntimeFolderIfNone();

}  // namespace kit
