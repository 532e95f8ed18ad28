#pragma once
#include <QString>
#include <memory>

class QWidget;

namespace kit {

// The questions and messages the cipher window puts to the user; tests replace them.
class CipherDialogs {
 public:
  virtual ~CipherDialogs() = default;
  // The path to save to, asked starting in `folder` with `name` proposed; empty when
  // the user cancels. Replacing an existing file is confirmed first.
  virtual QString AskSavePath(QWidget* parent, const QString& folder, const QString& name) = 0;
  // Whether to write under the input's own name, which the dialog could show only as
  // `shown`; `replaces` when a file of that name is already there.
  virtual bool ConfirmInexactName(QWidget* parent, const QString& shown, bool replaces) = 0;
  virtual void ShowError(QWidget* parent, const QString& message) = 0;
};

// The desktop's save dialog and error box.
std::unique_ptr<CipherDialogs> DesktopCipherDialogs();

}  // namespace kit
