#pragma once
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "cipher_dialogs.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kit {

// The key window: asks for the key, then enciphers each argument to a file the user
// picks, and closes when all are done.
class TForm1 : public QMainWindow {
 public:
  TForm1(std::vector<std::string> arguments, std::unique_ptr<CipherDialogs> dialogs = DesktopCipherDialogs());

  QLabel* Label1;
  QLineEdit* Edit1;
  QCheckBox* CheckBox1;
  QPushButton* Button1;

  void Edit1KeyPress();
  void CheckBox1Click();
  void Button1Click();
  // Every argument in turn: ask where to save it, encipher it there.
  void RunCipher();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Enciphers one argument; a failure is shown and ends only this file.
  void CipherOne(const std::string& input, const std::string& output, const std::string& key);

  std::vector<std::string> arguments_;
  std::unique_ptr<CipherDialogs> dialogs_;
  // Why the default key was not put in the key field; told once the window is up.
  QString default_key_problem_;
};

}  // namespace kit
