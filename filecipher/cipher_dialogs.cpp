/*
 * Puts the cipher window's questions to the user through standard Qt dialogs: a save-file dialog,
 * a yes/no question about writing under a name shown only approximately, and a critical error box.
 * DesktopCipherDialogs returns a new instance that the caller owns.
 */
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
  bool ConfirmInexactName(QWidget* parent, const QString& shown, bool replaces) override {
    QString text = QStringLiteral(
                       "Имя «%1» нельзя показать точно: в нём есть байты, которые не читаются как текст, "
                       "на их месте показан знак «�». Файл будет сохранён под исходным именем.")
                       .arg(shown);
    if (replaces) text += QStringLiteral(" Файл с этим именем уже есть, он будет заменён.");
    text += QStringLiteral(" Продолжить?");
    // When a file of that name would be replaced, No is the default button, so pressing Enter
    // alone declines the overwrite; otherwise Enter accepts with Yes.
    const auto answer =
        QMessageBox::question(parent, QStringLiteral("filecipher"), text, QMessageBox::Yes | QMessageBox::No,
                              replaces ? QMessageBox::No : QMessageBox::Yes);
    return answer == QMessageBox::Yes;
  }
  void ShowError(QWidget* parent, const QString& message) override {
    QMessageBox::critical(parent, QStringLiteral("filecipher"), message);
  }
};

}  // namespace

std::unique_ptr<CipherDialogs> DesktopCipherDialogs() { return std::make_unique<DesktopDialogs>(); }

}  // namespace kit
