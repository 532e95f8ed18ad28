#include "cipher_form.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "cipher_key.hpp"
#include "file_cipher.hpp"
#include "platform/error_text.hpp"
#include "platform/path_parts.hpp"
#include "rc4.hpp"

namespace kit {
namespace {

QString BoxText(const std::string& message) { return QString::fromStdString(ErrorBoxText(message)); }

std::string FailureMessage(const CipherFailure& failure) {
  const char* what =
      failure.side == CipherFailure::Side::kInput ? "Не удалось прочитать файл «" : "Не удалось записать файл «";
  return what + failure.path + "»: " + failure.what();
}

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, std::unique_ptr<CipherDialogs> dialogs)
    : arguments_(std::move(arguments)), dialogs_(std::move(dialogs)) {
  setObjectName("Form1");
  setWindowTitle(QString());

  Label1 = new QLabel(QStringLiteral("Ключ шифрования"), this);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setMaxLength(static_cast<int>(kMaxKeyBytes));
  // The key is a secret: it is not shown to whoever looks at the screen.
  Edit1->setEchoMode(QLineEdit::Password);
  Edit1->setText(QString::fromStdString(DefaultKeyText()));
  Edit1->selectAll();
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName("Button1");
  Button1->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addWidget(Button1);
  layout->addStretch();
  setTabOrder(Edit1, Button1);
  setFocusProxy(Edit1);
  Edit1->setFocus();

  connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Edit1KeyPress);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  resize(123, 115);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TForm1::Edit1KeyPress() { RunCipher(); }

void TForm1::Button1Click() { RunCipher(); }

void TForm1::RunCipher() {
  const CipherKey key = CipherKeyFromText(Edit1->text().toStdString());
  if (!key.ok()) {
    dialogs_->ShowError(this, BoxText(key.problem));
    Edit1->setFocus();
    return;
  }
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  for (const std::string& input : arguments_) {
    const QString output = dialogs_->AskSavePath(this, desktop, QFile::decodeName(NamePart(input).c_str()));
    if (output.isEmpty()) continue;
    CipherOne(input, QFile::encodeName(output).toStdString(), key.bytes);
  }
  close();
}

void TForm1::CipherOne(const std::string& input, const std::string& output, const std::string& key) {
  // Shown only when a file takes a while; cancelling leaves the chosen file as it was.
  QProgressDialog progress(QStringLiteral("Шифрование файла «%1»…").arg(QFile::decodeName(NamePart(input).c_str())),
                           QStringLiteral("Отмена"), 0, 1000, this);
  progress.setWindowTitle(QStringLiteral("filecipher"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  progress.setAutoReset(false);
  const auto report = [&](uint64_t done, uint64_t total) {
    if (total > 0) progress.setValue(static_cast<int>(std::min<uint64_t>(done, total) * 1000 / total));
    return !progress.wasCanceled();
  };
  try {
    CipherFile(input, output, key, report);
  } catch (const CipherFailure& failure) {
    progress.reset();
    dialogs_->ShowError(this, BoxText(FailureMessage(failure)));
  }
}

}  // namespace kit
