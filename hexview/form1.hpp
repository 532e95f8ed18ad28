#pragma once
#include <QFont>
#include <QMainWindow>
#include <QStaticText>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hexview/find_dialog.hpp"
#include "hexview/search_session.hpp"
#include "hexview/view_model.hpp"
#include "platform/qt/background_job.hpp"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QScrollBar;
class QStatusBar;

namespace kit::hexview {

class PaintBox;
struct PageCell;

// The viewer's window: a view of sixteen bytes to a row, a scroll bar beside it that
// chooses the first row, and the file's size in the status bar.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // The dialogs the window asks; tests replace them with fakes.
  struct Dialogs {
    std::function<QString(QWidget* parent)> choose_file;  // empty when cancelled
    std::function<void(QWidget* parent, const QString& text)> show_message;
    std::function<std::optional<QString>(QWidget* parent)> ask_offset;  // nothing when cancelled
    std::function<std::optional<FindRequest>(QWidget* parent, const FindRequest& last)> ask_find;
    std::function<bool(QWidget* parent, const QString& question)> ask_yes_no;
    std::function<void(QWidget* parent, const QString& text)> show_info;
  };

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

  // The file named on the command line (raw bytes of the argument; empty for none).
  void FormCreate(const std::string& argument);
  // Menu "Файл", "Открыть".
  void N2Click();
  // Menu "Поиск": "Найти...", "Найти далее", "Перейти к смещению...".
  void N4Click();
  void N5Click();
  void N6Click();

  // True while a search runs on its own thread.
  bool searching() const { return jobs_.JobRunning(); }

  const ViewModel& model() const { return model_; }
  QString StatusText() const;
  int paint_count() const { return paint_count_; }

  QMenuBar* MainMenu1;
  QMenu* N1;
  QAction* N2;
  QMenu* N3;
  QAction* N4;
  QAction* N5;
  QAction* N6;
  PaintBox* PaintBox1;
  QScrollBar* ScrollBar1;
  QStatusBar* StatusBar1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Opens `path` into the view, then shows its size, or on a failure `failure_text` in a
  // message box and an empty status bar. True when the file opened.
  bool ShowFile(const std::string& path, const QString& failure_text);
  void FormPaint(QPainter& painter);
  const QStaticText& CellText(const PageCell& cell);
  void ShowRowsToScreenReaders(const std::vector<PageCell>& cells);
  int ColumnShift() const;
  void FormResize();
  void ScrollBar1Change(int position);
  void ScrollBar1Action(int action);
  void FormMouseWheel(QWheelEvent* event);
  // The keys: the page keys' preview step, then the steps the scroll bar itself takes.
  bool HandleKey(int key);
  void MoveTopRow(uint64_t row);
  void MoveTopRowBy(int64_t rows);
  void SyncScrollBar();
  void ShowSizeLine();
  // The size line, the label column, the scroll range and the view follow the model's size.
  void FollowSize();
  // Where the model found its file shorter: follows the new size and tells the user once.
  void NoteShortening();
  void UpdateCommands();
  // Runs one pass of the search on a worker thread; nothing when `pass` could not be made.
  void RunSearch(std::unique_ptr<SearchPass> pass);
  void SearchEnded(const SearchPass& pass);

  ViewModel model_;
  Dialogs dialogs_;
  QLabel* status_text_;
  int wheel_delta_ = 0;
  int paint_count_ = 0;
  int column_shift_ = 0;  // pixels the byte columns stand right of where the fixed layout puts them
  QFont view_font_;
  // Laid-out texts of the 256 characters and the 256 hexadecimal values, made once.
  std::array<QStaticText, 512> byte_texts_;
  QStaticText label_text_;

  SearchSession search_{model_};
  // Last, so that it goes first: a search still running is cancelled and waited for.
  BackgroundJobs jobs_;
};

}  // namespace kit::hexview
