/*
 * Adds the file finder's "replace with links" item to the shared window's popup menu and connects
 * it to ReplaceCheckedWithLinks. The command's question and its final report both go through the
 * window's current dialogs, so a soak's bound answers take their place.
 */
#include "bytetwin/file_window.hpp"

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <QTimer>

#include "bytetwin/link_command.hpp"
#include "bytetwin/link_report.hpp"
#include "dupfinder/ui/finder_window.hpp"

namespace kit::bytetwin {

void ReplaceWithLinks1Click(dup::TForm1& form) {
  ReplaceCheckedWithLinks(
      form.Session(),
      {.allow_hard_links =
           [&form] {
             // Asked through CurrentDialogs, so BindSeams answers it during a soak.
             return form.CurrentDialogs().ask(
                 &form, QString::fromUtf8(kHardLinkQuestion.data(), static_cast<qsizetype>(kHardLinkQuestion.size())));
           },
       // Shown once the command has ended, as errors are, so a second start need not
       // wait until the user has closed it.
       .report_left =
           [&form](const std::string& text) {
             // A zero delay runs the message from the event loop, after the command's callback has
             // returned. The form is captured by reference and must outlive the timer.
             QTimer::singleShot(0, &form, [&form, message = QString::fromUtf8(text)] {
               form.CurrentDialogs().show_message(&form, message);
             });
           }});
}

void PrepareWindow(dup::TForm1& form) {
  form.PopupMenu1->addSeparator()->setObjectName("N4");
  // Parented to the menu, which then owns the action.
  auto* replace = new QAction(QString::fromUtf8("Заменить отмеченные ссылками на копию"), form.PopupMenu1);
  replace->setObjectName("ReplaceWithLinks1");
  QObject::connect(replace, &QAction::triggered, &form, [&form] { ReplaceWithLinks1Click(form); });
  form.PopupMenu1->addAction(replace);
}

}  // namespace kit::bytetwin
