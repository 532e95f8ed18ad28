#pragma once
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hexview/find_dialog.hpp"
#include "hexview/search_session.hpp"
#include "hexview/view_model.hpp"
#include "platform/qt/background_job.hpp"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;
class QStatusBar;

namespace kit::hexview {

class ByteView;

// The viewer's window: the byte view with the scroll bar beside it that chooses the first
// row, the file's size in the status bar, the menus and their dialogs. The view draws and
// moves; the window opens files, asks, and runs the search.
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

  QMenuBar* MainMenu1;
  QMenu* N1;
  QAction* N2;
  QMenu* N3;
  QAction* N4;
  QAction* N5;
  QAction* N6;
  ByteView* PaintBox1;
  QScrollBar* ScrollBar1;
  QStatusBar* StatusBar1;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Opens `path` into the view, then shows its size, or on a failure `failure_text` in a
  // message box and an empty status bar. True when the file opened.
  bool ShowFile(const std::string& path, const QString& failure_text);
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

  SearchSession search_{model_};
  // Last, so that it goes first: a search still running is cancelled and waited for.
  BackgroundJobs jobs_;
};

}  // namespace kit::hexview
