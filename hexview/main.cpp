#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "form1.hpp"
#include "platform/arguments.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("hexview");
  // The open dialog in the user's language, where Qt has a translation.
  QTranslator qt_texts;
  if (qt_texts.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qt_texts);

  const std::vector<std::string> arguments = kit::ArgumentList(argc, argv);
  kit::hexview::TForm1 form;
  form.show();
  form.FormCreate(arguments.empty() ? std::string() : arguments.front());
  return app.exec();
}
