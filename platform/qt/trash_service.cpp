/*
 * Asks once whether the whole list may go to the trash, then moves each path through
 * MoveToTrashCan under a window-modal progress dialog. Each path is counted as moved, left by
 * cancel, held back, changed or failed in a TrashReport, and that report goes to the failure
 * dialog whenever fewer than all were moved. The dialogs come in through TrashDialogs, so the flow
 * runs the same with replacements.
 */
#include "platform/qt/trash_service.hpp"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QWidget>
#include <cerrno>
#include <map>
#include <utility>

namespace kit {
namespace {

// Without a parent the application's name titles the dialogs.
QString Title(QWidget* parent) { return parent ? parent->window()->windowTitle() : QApplication::applicationName(); }

bool AskUser(QWidget* parent, qsizetype file_count, const QString& note) {
  QString text = QStringLiteral("Переместить в корзину файлов: %1?").arg(file_count);
  if (!note.isEmpty()) text += QStringLiteral("\n\n") + note;
  return QMessageBox::question(parent, Title(parent), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void ShowFailures(QWidget* parent, const TrashReport& report) {
  QMessageBox box(QMessageBox::Warning, Title(parent), report.Heading(), QMessageBox::Ok, parent);
  box.setDetailedText(report.lines.join(QLatin1Char('\n')));
  box.exec();
}

// The path's bytes are decoded as a local file name for display only; the move itself still gets
// the raw bytes.
QString PathText(const std::string& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

// One sentence per nonzero count, joined by newlines; all zero gives an empty heading.
QString TrashReport::Heading() const {
  QStringList parts;
  if (left_by_cancel > 0) {
    parts << QStringLiteral(
                 "Перемещено в корзину файлов: %1. Остальные файлы (%2) остались на месте: перемещение "
                 "отменено.")
                 .arg(moved)
                 .arg(left_by_cancel);
  }
  if (failed > 0) parts << QStringLiteral("Не удалось переместить в корзину файлов: %1.").arg(failed);
  if (left_changed > 0) {
    parts << QStringLiteral("Оставлено на месте файлов, изменившихся после вопроса: %1.").arg(left_changed);
  }
  return parts.join(QLatin1Char('\n'));
}

// EACCES and EPERM share one text; codes not listed fall back to Qt's system error string.
QString TrashErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("нет доступа");
    case EROFS: return QStringLiteral("файловая система доступна только для чтения");
    case ENOTDIR: return QStringLiteral("часть пути не является папкой");
    case ENOSPC: return QStringLiteral("нет места на диске");
    case ENOENT: return QStringLiteral("файл не найден");
    default: return qt_error_string(error);
  }
}

TrashDialogs DesktopTrashDialogs() { return {AskUser, ShowFailures}; }

TrashOutcome MoveToTrash(QWidget* parent, const std::vector<std::string>& paths, const QString& note,
                         const TrashDialogs& dialogs) {
  TrashRequest request;
  request.paths = paths;
  request.note = note;
  return MoveToTrash(parent, request, dialogs);
}

TrashOutcome MoveToTrash(QWidget* parent, const TrashRequest& request, const TrashDialogs& dialogs) {
  const std::vector<std::string>& paths = request.paths;
  TrashOutcome outcome;
  // Filled with false before asking, so a refusal returns one false per path.
  outcome.moved.assign(paths.size(), false);
  const qsizetype count = static_cast<qsizetype>(paths.size());
  outcome.confirmed = dialogs.confirm(parent, count, request.note);
  if (!outcome.confirmed) return outcome;
  // hold_back runs only after confirmation; a non-empty text at index i is the reason that path
  // stays.
  const std::vector<QString> held = request.hold_back ? request.hold_back() : std::vector<QString>();

  QProgressDialog progress(QStringLiteral("Перемещение в корзину…"), QStringLiteral("Отмена"), 0,
                           static_cast<int>(std::min<size_t>(paths.size(), INT32_MAX)), parent);
  progress.setWindowTitle(Title(parent));
  progress.setWindowModality(Qt::WindowModal);
  // The dialog appears only if the work lasts over 500 ms.
  progress.setMinimumDuration(500);
  TrashReport report;
  // Moving one name of a file sets its change time anew: its other names expect that one.
  std::map<std::pair<uint64_t, uint64_t>, int64_t> renamed;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Once cancelled, every remaining path is counted as left, none moved.
    if (progress.wasCanceled()) {
      ++report.left_by_cancel;
      continue;
    }
    if (i < held.size() && !held[i].isEmpty()) {
      ++report.left_changed;
      report.lines << QStringLiteral("%1: %2").arg(PathText(paths[i]), held[i]);
      continue;
    }
    // Paths beyond the stamps list are moved without a check.
    std::optional<EntryStamp> expected = i < request.stamps.size() ? request.stamps[i] : std::nullopt;
    if (expected) {
      const auto earlier = renamed.find({expected->device, expected->inode});
      // With hard links a and b on the same device and inode, moving a stores its new change time
      // here, so b's check expects that time instead of failing as changed.
      if (earlier != renamed.end()) expected->changed_ns = earlier->second;
    }
    const TrashMove move = MoveToTrashCan(paths[i], expected ? &*expected : nullptr);
    if (move.error == 0) {
      if (expected) renamed[{expected->device, expected->inode}] = move.changed_ns;
      outcome.moved[i] = true;
      ++report.moved;
    } else if (move.changed) {
      ++report.left_changed;
      report.lines << QStringLiteral("%1: изменился после вопроса, оставлен на месте").arg(PathText(paths[i]));
    } else {
      ++report.failed;
      report.lines << QStringLiteral("%1: %2").arg(PathText(paths[i]), TrashErrorText(move.error));
    }
    // Updated at i = 0, 16, 32 and so on to keep repaints few.
    if (i % 16 == 0) progress.setValue(static_cast<int>(std::min<size_t>(i, INT32_MAX)));
  }
  progress.reset();
  // E.g. 3 paths with 2 moved shows the report; an empty list never does.
  if (report.moved < count) dialogs.report_failures(parent, report);
  return outcome;
}

}  // namespace kit
