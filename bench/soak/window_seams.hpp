#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace kit::dup {
class TForm1;
struct RowStore;
}  // namespace kit::dup

namespace kit::soak {

// The driver's answers in place of the dialogs a finder window would open.
struct SoakDialogs {
  std::function<void(const QString& message)> error;
  std::function<bool(qsizetype file_count, const QString& note)> confirm_trash;
  std::function<void(const QStringList& failures)> trash_failures;
  std::function<void(const QString& message)> notice;   // an undo of Delete that left entries in the trash
  std::function<bool(const QString& question)> ask;     // the file finder's question before hard links
  std::function<void(const QString& message)> message;  // the file finder's rows left as they were
};

// Every hook of the finders the soak uses, in one place: the dialogs above, and
// opens of entries without the owner's read permission failing with EACCES, as
// they do for a user other than root (the soak often runs as root).
void BindSeams(dup::TForm1& form, SoakDialogs dialogs);
// The rows the window lists, read through its model.
const dup::RowStore& ShownRows(const dup::TForm1& form);
// Puts the real opens back (the dialogs go with the window).
void UnbindSeams();

}  // namespace kit::soak
