#pragma once
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "cipher_dialogs.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kit {

// The key window: asks for the key, then enciphers each argument to a file the user
// picks, and closes when all are done.
class TForm1 : public QWidget {
 public:
  TForm1(std::vector<std::string> arguments, std::unique_ptr<CipherDialogs> dialogs = DesktopCipherDialogs());

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;

  void Edit1KeyPress();
  void Button1Click();
  // Every argument in turn: ask where to save it, encipher it there.
  void RunCipher();

 private:
  // Enciphers one argument; a failure is shown and ends only this file.
  void CipherOne(const std::string& input, const std::string& output, const std::string& key);

  std::vector<std::string> arguments_;
  std::unique_ptr<CipherDialogs> dialogs_;
};

}  // namespace kit
