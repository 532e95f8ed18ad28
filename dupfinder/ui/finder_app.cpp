/*
 * Starts a finder program. It first turns its arguments into hand-off messages and offers them to
 * a running instance on a socket named from "TForm1" and the layout's caption. If that hand-off
 * succeeds, it returns 0 without opening a window. Otherwise it raises the open-file limit, builds
 * the window and lets `prepare` bind extras to it. It then routes later instances' messages and
 * session ends to the window, shows it, starts the batch over the arguments and runs the event
 * loop.
 */
#include "dupfinder/ui/finder_app.hpp"

#include "dupfinder/session/hand_off_steps.hpp"
#include "dupfinder/ui/finder_window.hpp"
#include "platform/arguments.hpp"
#include "platform/open_file_limit.hpp"
#include "platform/qt/gui_application.hpp"
#include "platform/qt/single_instance.hpp"

namespace kit::dup {

int RunFinder(int argc, char** argv, const FinderKind& kind, const WindowLayout& layout,
              const std::function<void(TForm1&)>& prepare) {
  const std::vector<std::string> arguments = ArgumentList(argc, argv);
  GuiApplication app(argc > 0 ? argv[0] : nullptr);
  const QString caption = QString::fromStdString(layout.caption);

  std::vector<HandOffMessage> messages;
  for (const HandOffStep& step : SecondStartSteps(arguments)) {
    messages.push_back({step.number, QByteArray::fromStdString(step.text)});
  }
  InstanceServer server;
  // True means another instance took the messages, so this process ends at once.
  if (server.HandOffOrListen(InstanceSocketPath(QStringLiteral("TForm1"), caption), messages)) return 0;

  RaiseOpenFileLimit();
  TForm1 form(kind, layout);
  if (prepare) prepare(form);
  server.SetMessageHandler(
      [&form](const HandOffMessage& message, std::function<void()> done) { form.HandOff(message, std::move(done)); });
  server.SetSessionEndHandler([&form] { form.HandOffEnded(); });
  form.show();
  // The batch starts only after the window is shown and the hand-off handlers are set.
  form.FormCreate(arguments);
  return app.Exec();
}

}  // namespace kit::dup
