#include "platform/qt/trash_service.hpp"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QWidget>

#include "platform/trash_can.hpp"

namespace kit {
namespace {

QString Title(QWidget* parent) { return parent ? parent->window()->windowTitle() : QApplication::applicationName(); }

bool AskUser(QWidget* parent, qsizetype file_count, const QString& note) {
  QString text = QStringLiteral("Переместить в корзину файлов: %1?").arg(file_count);
  if (!note.isEmpty()) text += QStringLiteral("\n\n") + note;
  return QMessageBox::question(parent, Title(parent), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void ShowFailures(QWidget* parent, const QStringList& failures) {
  QMessageBox box(QMessageBox::Warning, Title(parent),
                  QStringLiteral("Не удалось переместить в корзину файлов: %1.").arg(failures.size()), QMessageBox::Ok,
                  parent);
  box.setDetailedText(failures.join(QLatin1Char('\n')));
  box.exec();
}

}  // namespace

TrashDialogs DesktopTrashDialogs() { return {AskUser, ShowFailures}; }

TrashOutcome MoveToTrash(QWidget* parent, const std::vector<std::string>& paths, const QString& note,
                         const TrashDialogs& dialogs) {
  TrashOutcome outcome;
  outcome.moved.assign(paths.size(), false);
  const qsizetype count = static_cast<qsizetype>(paths.size());
  outcome.confirmed = dialogs.confirm(parent, count, note);
  if (!outcome.confirmed) return outcome;

  QProgressDialog progress(QStringLiteral("Перемещение в корзину…"), QStringLiteral("Отмена"), 0,
                           static_cast<int>(std::min<size_t>(paths.size(), INT32_MAX)), parent);
  progress.setWindowTitle(Title(parent));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  QStringList failures;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (progress.wasCanceled()) {
      failures << QStringLiteral("%1: отменено").arg(QFile::decodeName(paths[i].c_str()));
      continue;
    }
    const TrashMove move = MoveToTrashCan(paths[i]);
    if (move.error == 0) {
      outcome.moved[i] = true;
    } else {
      failures << QStringLiteral("%1: %2").arg(QFile::decodeName(paths[i].c_str()), qt_error_string(move.error));
    }
    if (i % 16 == 0) progress.setValue(static_cast<int>(std::min<size_t>(i, INT32_MAX)));
  }
  progress.reset();
  if (!failures.isEmpty()) dialogs.report_failures(parent, failures);
  return outcome;
}

}  // namespace kit
