/*
 * Connects a finder window to the soak's driver. Every dialog hook of the window calls the
 * matching SoakDialogs function, and the finders' open hook is replaced by one that refuses
 * entries the owner cannot read. BindSeams must run before the window works, and UnbindSeams
 * afterwards restores the normal open for the whole process.
 */
#include "bench/soak/window_seams.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <QTableView>
#include <cerrno>

#include "dupfinder/scan/file_access.hpp"
#include "dupfinder/ui/finder_window.hpp"
#include "dupfinder/ui/row_model.hpp"
#include "platform/trash/trash_service.hpp"

namespace kit::soak {
namespace {

// Stat follows links here. When the stat itself fails, openat runs anyway and reports its own
// error.
int OpenUnlessUnreadable(int dir_fd, const char* path, int flags) {
  struct stat st;
  if (::fstatat(dir_fd, path, &st, 0) == 0 && (st.st_mode & S_IRUSR) == 0) {
    errno = EACCES;
    return -1;
  }
  return ::openat(dir_fd, path, flags);
}

}  // namespace

// Each function is moved into its lambda, and the parent widget the window passes is ignored.
void BindSeams(dup::TForm1& form, SoakDialogs dialogs) {
  form.SetDialogs({
      .show_error = [error = dialogs.error](QWidget*, const QString& message) { error(message); },
      .trash = {.confirm = [confirm = dialogs.confirm_trash](QWidget*, qsizetype count,
                                                             const QString& note) { return confirm(count, note); },
                .report_failures = [report = dialogs.trash_failures](
                                       QWidget*, const TrashReport& failures) { report(failures.lines); }},
      // The soak saves no list: it answers as a user who declines.
      .choose_list_file = [](QWidget*) { return QString(); },
      .ask = [ask = dialogs.ask](QWidget*, const QString& question) { return ask(question); },
      .show_message = [message = dialogs.message](QWidget*, const QString& text) { message(text); },
      .show_notice = [notice = dialogs.notice](QWidget*, const QString& message) { notice(message); },
  });
  // The hook applies to the whole process until UnbindSeams.
  dup::SetOpenAtForTesting(OpenUnlessUnreadable);
}

const dup::RowStore& ShownRows(const dup::TForm1& form) {
  // Works only while the table's model is a RowModel.
  return static_cast<const dup::RowModel*>(form.ListView1->model())->Rows();
}

void UnbindSeams() { dup::SetOpenAtForTesting(nullptr); }

}  // namespace kit::soak
