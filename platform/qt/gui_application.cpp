/*
 * Sets up the windowed program's QApplication. The runtime_folder_ member is built first, so a
 * runtime folder is settled before Qt starts. argv carries only the program name. The toolkit's
 * Russian texts are installed only when their file loads.
 */
#include "platform/qt/gui_application.hpp"

#include <QLibraryInfo>

#include "platform/qt/runtime_folder.hpp"

namespace kit {
namespace {

// A null program path becomes a static empty string, so argv[0] is never null.
char* ProgramPathOrEmpty(const char* program_path) {
  static char empty[] = "";
  return program_path ? const_cast<char*>(program_path) : empty;
}

}  // namespace

GuiApplication::QuietRuntimeFolder::QuietRuntimeFolder() { UsePrivateRuntimeFolderIfNone(); }

GuiApplication::GuiApplication(const char* program_path, const QString& name)
    : argv_{ProgramPathOrEmpty(program_path), nullptr}, app_(argc_, argv_.data()) {
  if (!name.isEmpty()) QApplication::setApplicationName(name);
  if (toolkit_texts_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&toolkit_texts_);
}

}  // namespace kit
