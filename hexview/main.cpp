#include <QApplication>

#include "form1.hpp"
#include "platform/arguments.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::vector<std::string> arguments = kit::ArgumentList(argc, argv);
  kit::hexview::TForm1 form;
  form.show();
  form.FormCreate(arguments.empty() ? std::string() : arguments.front());
  return app.exec();
}
