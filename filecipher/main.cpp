#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "cipher_form.hpp"
#include "platform/arguments.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = kit::ArgumentList(argc, argv);
  if (arguments.empty()) return 0;

  QApplication app(argc, argv);
  app.setApplicationName("filecipher");
  // The save dialog and its questions in the user's language, where Qt has a translation.
  QTranslator qt_texts;
  if (qt_texts.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qt_texts);

  kit::TForm1 form(arguments);
  form.show();
  return app.exec();
}
