#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kit {

// The dialogs the trash service asks; tests replace them with fakes.
struct TrashDialogs {
  // Asks whether `file_count` files may go to the trash; `note` is an extra line
  // of the caller's (empty when it has none).
  std::function<bool(QWidget* parent, qsizetype file_count, const QString& note)> confirm;
  // Shows every file that could not be moved, with the reason, in one report.
  std::function<void(QWidget* parent, const QStringList& failures)> report_failures;
};

// The desktop's message boxes.
TrashDialogs DesktopTrashDialogs();

struct TrashOutcome {
  bool confirmed = false;
  std::vector<bool> moved;  // per path; all false when not confirmed
};

// The trash service: one confirmation for the whole list, then each file to the
// freedesktop trash (MoveToTrashCan: paths are bytes, any name goes), with progress
// on long lists and one report of failures.
TrashOutcome MoveToTrash(QWidget* parent, const std::vector<std::string>& paths, const QString& note,
                         const TrashDialogs& dialogs);

}  // namespace kit
