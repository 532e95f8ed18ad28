#include "fitcalc/form1.hpp"
#include "platform/qt/gui_application.hpp"

int main(int argc, char** argv) {
  // Takes no arguments, and gives none to the toolkit either.
  kit::GuiApplication app(argc > 0 ? argv[0] : nullptr, QStringLiteral("fitcalc"));
  kit::fitcalc::TForm1 Form1;
  Form1.show();
  return app.Exec();
}
