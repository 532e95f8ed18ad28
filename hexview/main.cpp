/*
 * Starts the viewer: builds the application and the window, shows the window, then passes it the
 * first argument.
 */
#include "hexview/form1.hpp"
#include "platform/arguments.hpp"
#include "platform/qt/gui_application.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = kit::ArgumentList(argc, argv);
  kit::GuiApplication app(argc > 0 ? argv[0] : nullptr, QStringLiteral("hexview"));
  kit::hexview::TForm1 form;
  form.show();
  // When ArgumentList gives nothing, the empty string tells FormCreate there is no file.
  form.FormCreate(arguments.empty() ? std::string() : arguments.front());
  return app.Exec();
}
