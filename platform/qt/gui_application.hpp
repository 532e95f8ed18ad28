#pragma once
#include <QApplication>
#include <QTranslator>
#include <array>

namespace kit {

// The application object of a windowed program. Every command-line argument of
// ours is a path, so the toolkit is given the program name alone: an argument
// such as "-platform", "-display" or "-reverse" is never taken as its option.
// The toolkit's own texts (standard buttons, dialogs) are Russian like ours,
// whatever the user's locale. Outside a login session it says nothing about the
// missing runtime folder.
class GuiApplication {
 public:
  // `program_path` is argv[0] (null when the program was started without one);
  // the application name defaults to its file name.
  explicit GuiApplication(const char* program_path, const QString& name = {});
  GuiApplication(const GuiApplication&) = delete;
  GuiApplication& operator=(const GuiApplication&) = delete;

  int Exec() { return app_.exec(); }

 private:
  // Runs before the QApplication is made (see UsePrivateRuntimeFolderIfNone).
  struct QuietRuntimeFolder {
    QuietRuntimeFolder();
  } runtime_folder_;
  int argc_ = 1;
  std::array<char*, 2> argv_;
  QApplication app_;
  QTranslator toolkit_texts_;
};

}  // namespace kit
