#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>
#include <thread>

#include "fitcalc/fit_search.hpp"
#include "fitcalc/sort_state.hpp"

class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QTimer;

namespace kit::fitcalc {

class FitListView;
class FitRowModel;

// The calculator's window: the capacity, the items one a line, the button, and the result list,
// whose columns sort by a header click or, from the keyboard, by the list's context menu.
// A search runs in short slices on the window's thread and a long sort on a thread of its own, so
// the window stays alive; work that lasts over half a second shows a progress dialog, and a search
// can be cancelled there, keeping the rows found so far.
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
  void CancelSearch();
  // Whether a search or a sort is running.
  bool Busy() const { return search_ || sort_thread_.joinable(); }

 private:
  void SearchSlice();
  void EndSearch();
  void EndSort(std::vector<uint32_t> order, bool out_of_memory);
  void BeginWork();
  void EndWork();
  void ShowProgress();
  QString SearchProgressText() const;
  void Fail(const QString& message);

  Dialogs dialogs_;
  FitRowModel* model_;
  SortState sort_;
  std::unique_ptr<FitSearch> search_;
  std::thread sort_thread_;
  QTimer* slice_timer_;
  QTimer* progress_timer_;
  QProgressDialog* progress_ = nullptr;
};

}  // namespace kit::fitcalc
