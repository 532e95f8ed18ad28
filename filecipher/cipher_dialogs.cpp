#include "cipher_dialogs.hpp"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace kit {
namespace {

class DesktopDialogs : public CipherDialogs {
 public:
  QString AskSavePath(QWidget* parent, const QString& folder, const QString& name) override {
    // No filter and no default extension: the name is kept as the user types it.
    return QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(name));
  }
  void ShowError(QWidget* parent, const QString& message) override {
    QMessageBox::critical(parent, QStringLiteral("filecipher"), message);
  }
};

}  // namespace

std::unique_ptr<CipherDialogs> DesktopCipherDialogs() { return std::make_unique<DesktopDialogs>(); }

}  // namespace kit
