#pragma once
#include <QMainWindow>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/background_job.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kit::filecipher {

// The key window: asks for the key, then enciphers each argument to a file the user
// picks, and closes when all are done.
class TForm1 : public QMainWindow {
 public:
  // The dialogs the window asks; tests replace them with fakes.
  struct Dialogs {
    // The path to save to, asked starting in `folder` with `name` proposed; empty when the
    // user cancels. Replacing an existing file is confirmed first. The dialog leaves
    // `parent` free to be closed, and goes, cancelled, when it is.
    std::function<QString(QWidget* parent, const QString& folder, const QString& name)> ask_save_path;
    // Whether to stop the run, asked when a save dialog was cancelled and `left` files
    // are still to come.
    std::function<bool(QWidget* parent, size_t left)> confirm_stop_run;
    // Whether to write under the input's own name, which the dialog could show only as
    // `shown`; `replaces` when a file of that name is already there.
    std::function<bool(QWidget* parent, const QString& shown, bool replaces)> confirm_inexact_name;
    std::function<void(QWidget* parent, const QString& message)> show_error;
  };

  explicit TForm1(std::vector<std::string> arguments);

  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

  QLabel* Label1;
  QLineEdit* Edit1;
  QCheckBox* CheckBox1;
  QPushButton* Button1;

  void Edit1KeyPress();
  void CheckBox1Click();
  void Button1Click();
  // Every argument in turn: ask where to save it, encipher it there on a worker thread;
  // the window closes after the last. The first cancelled save dialog asks whether to stop
  // the run; closing the window stops it too.
  void RunCipher();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Asks for the next argument's output and starts it; closes the window after the last.
  void CipherNext();
  // The save dialog, while the window takes no input.
  QString AskSavePath(const QString& folder, const QString& name);
  // Enciphers one argument; a failure is shown and ends only this file.
  void CipherOne(const std::string& input, const std::string& output);

  std::vector<std::string> arguments_;
  Dialogs dialogs_;
  // Why the default key was not put in the key field; told once the window is up.
  QString default_key_problem_;
  // The run under way: its key, the next argument, and whether the user was asked to stop it.
  std::string key_;
  size_t next_ = 0;
  bool stop_asked_ = false;
  // Last, so that it goes first: a file still being enciphered is cancelled and waited for.
  BackgroundJobs jobs_;
};

}  // namespace kit::filecipher
