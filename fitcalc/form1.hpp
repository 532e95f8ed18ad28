#pragma once
#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "fitcalc/fit_search.hpp"
#include "fitcalc/sort_state.hpp"

class FitRowModel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QTimer;
class QTableView;

// The calculator's window: the capacity, the items one a line, the button, and the result list.
// A search runs in short slices on the window's thread, so the window stays alive; after half a
// second it shows the rows found so far and can be cancelled, keeping those rows.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QWidget* Panel1;
  QLineEdit* Edit1;
  QPlainTextEdit* Memo1;
  QPushButton* Button1;
  QTableView* ListView1;

  // Shows a failure's message in an error box; tests put a recorder here.
  std::function<void(const QString& message)> ShowError;

  void Button1Click();
  void ListView1ColumnClick(int column);
  void CancelSearch();
  bool Searching() const { return search_ != nullptr; }

 private:
  void SearchSlice();
  void ShowProgress();
  void EndSearch();
  void Fail(const QString& message);

  FitRowModel* model_;
  fitcalc::SortState sort_;
  std::unique_ptr<fitcalc::FitSearch> search_;
  QTimer* slice_timer_;
  QElapsedTimer search_clock_;
  QProgressDialog* progress_ = nullptr;
};
