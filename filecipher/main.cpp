/*
 * Shows the key window over the files named in the arguments and runs the event loop; with no
 * arguments it exits with 0, showing nothing.
 */
#include "filecipher/cipher_form.hpp"
#include "platform/arguments.hpp"
#include "platform/file_size_signal.hpp"
#include "platform/qt/gui_application.hpp"

int main(int argc, char** argv) {
  kit::IgnoreFileSizeSignal();
  const std::vector<std::string> arguments = kit::ArgumentList(argc, argv);
  if (arguments.empty()) return 0;

  kit::GuiApplication app(argv[0], QStringLiteral("filecipher"));
  kit::filecipher::TForm1 form(arguments);
  form.show();
  return app.Exec();
}
