#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>

#include "fitcalc/list_sort.hpp"
#include "fitcalc/search_slice.hpp"
#include "platform/qt/background_job.hpp"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kit::fitcalc {

class FitListView;
class FitRowModel;

// The calculator's window: the capacity, the items one a line, the button, and the result list,
// whose columns sort by a header click or, from the keyboard, by the list's context menu.
// A search that is not over within its first steps goes on in slices on a worker thread, the rows of
// each slice joining the list when it ends; a long sort runs on a worker thread too. Work that lasts
// over half a second shows a progress dialog, whose Cancel keeps the rows found so far (or, for a
// sort, their order). How long a slice runs, how many rows a search may find and what a sort that
// did not finish leaves are the engine's (`SearchSlice`, `ListSort`); the window runs and shows them.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // The dialogs the window asks; tests replace them with fakes.
  struct Dialogs {
    std::function<void(QWidget* parent, const QString& message)> show_error;
  };

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

  QWidget* Panel1;
  QLineEdit* Edit1;
  QPlainTextEdit* Memo1;
  QPushButton* Button1;
  FitListView* ListView1;

  void Button1Click();
  void ListView1ColumnClick(int column);
  // Cancels the running search or sort (as the progress dialog's Cancel does).
  void CancelWork();
  // Whether a search or a sort is running.
  bool Busy() const { return jobs_.Busy(); }

 private:
  void StartSlice(std::shared_ptr<FitSearch> search);
  void SliceEnded(const std::shared_ptr<SearchSlice>& slice, const JobOutcome& outcome);
  void EndSearch(bool stopped_full);
  void BeginWork();
  void EndWork();
  void Fail(const QString& message);

  Dialogs dialogs_;
  FitRowModel* model_;
  ListSort sort_;
  // Last, so that it goes first: work still running is cancelled and waited for.
  BackgroundJobs jobs_;
};

}  // namespace kit::fitcalc
