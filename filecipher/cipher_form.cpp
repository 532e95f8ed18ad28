#include "filecipher/cipher_form.hpp"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "filecipher/cipher_key.hpp"
#include "filecipher/file_cipher.hpp"
#include "filecipher/save_name.hpp"
#include "platform/error_text.hpp"
#include "platform/path_parts.hpp"
#include "platform/path_taken.hpp"

namespace kit::filecipher {
namespace {

QString BoxText(const std::string& message) { return QString::fromStdString(ErrorBoxText(message)); }

std::string FailureMessage(const CipherFailure& failure) {
  const char* what =
      failure.side == CipherFailure::Side::kInput ? "Не удалось прочитать файл «" : "Не удалось записать файл «";
  return what + failure.path + "»: " + failure.what();
}

// Cancels a dialog when the window behind it is asked to close, before the window decides.
class CancelWhenClosed : public QObject {
 public:
  CancelWhenClosed(QWidget& window, QDialog& dialog) : window_(window), dialog_(dialog) {
    window_.installEventFilter(this);
  }
  ~CancelWhenClosed() override { window_.removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Close) dialog_.reject();
    return false;
  }

 private:
  QWidget& window_;
  QDialog& dialog_;
};

QString AskSavePathOnDesktop(QWidget* parent, const QString& folder, const QString& name) {
  // No filter and no default extension: the name is kept as the user types it.
  QFileDialog dialog(parent, QString(), QDir(folder).filePath(name));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Not modal: a modal dialog keeps the window behind it from being closed, and closing it
  // is how a run of many files is stopped. The window takes no input meanwhile.
  dialog.setWindowModality(Qt::NonModal);
  const CancelWhenClosed cancel(*parent, dialog);
  QEventLoop answered;
  QObject::connect(&dialog, &QDialog::finished, &answered, &QEventLoop::quit);
  dialog.show();
  answered.exec();
  const QStringList chosen = dialog.selectedFiles();
  return dialog.result() == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString();
}

TForm1::Dialogs DesktopDialogs() {
  return {
      AskSavePathOnDesktop,
      [](QWidget* parent, size_t left) {
        const auto answer = QMessageBox::question(
            parent, QStringLiteral("filecipher"),
            QStringLiteral("Остановить шифрование остальных файлов? Осталось файлов: %1.").arg(left),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        return answer == QMessageBox::Yes;
      },
      [](QWidget* parent, const QString& shown, bool replaces) {
        QString text = QStringLiteral(
                           "Имя «%1» нельзя показать точно: в нём есть байты, которые не читаются как текст, "
                           "на их месте показан знак «�». Файл будет сохранён под исходным именем.")
                           .arg(shown);
        if (replaces) text += QStringLiteral(" Файл с этим именем уже есть, он будет заменён.");
        text += QStringLiteral(" Продолжить?");
        const auto answer =
            QMessageBox::question(parent, QStringLiteral("filecipher"), text, QMessageBox::Yes | QMessageBox::No,
                                  replaces ? QMessageBox::No : QMessageBox::Yes);
        return answer == QMessageBox::Yes;
      },
      [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QStringLiteral("filecipher"), message);
      },
  };
}

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)), dialogs_(DesktopDialogs()), jobs_(*this) {
  setObjectName("Form1");
  // The program's name, so that task bars and screen readers can name the window.
  setWindowTitle(QStringLiteral("filecipher"));
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);

  auto* central = new QWidget(this);
  Label1 = new QLabel(QStringLiteral("Ключ шифрования"), central);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit(central);
  Edit1->setObjectName("Edit1");
  // Not held to the key's length: a longer key pasted in would be cut without a word, and
  // the files enciphered with another key than the one pasted. The run refuses it instead.
  // The key is a secret: it is not shown to whoever looks at the screen unless asked.
  Edit1->setEchoMode(QLineEdit::Password);
  Label1->setBuddy(Edit1);
  // Checked as a typed key is, so that a key the cipher cannot take is not cut to fit, and
  // the user is told the first reason why at once.
  const std::string default_key = DefaultKeyText();
  if (const CipherKey checked = CipherKeyFromText(default_key); !default_key.empty() && !checked.ok())
    default_key_problem_ = QStringLiteral("Ключ по умолчанию (FILECIPHER_DEFAULT_KEY) не взят. ") +
                           QString::fromStdString(checked.problem);
  else
    Edit1->setText(QString::fromStdString(default_key));
  Edit1->selectAll();
  CheckBox1 = new QCheckBox(QStringLiteral("Показать ключ"), central);
  CheckBox1->setObjectName("CheckBox1");
  Button1 = new QPushButton(QStringLiteral("OK"), central);
  Button1->setObjectName("Button1");
  Button1->setAutoDefault(false);

  auto* layout = new QVBoxLayout(central);
  // Narrow sides, so that the caption of the check box fits the window's width.
  layout->setContentsMargins(5, 6, 5, 6);
  layout->setSpacing(4);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addWidget(CheckBox1);
  layout->addWidget(Button1);
  layout->addStretch();
  setCentralWidget(central);
  setTabOrder(Edit1, CheckBox1);
  setTabOrder(CheckBox1, Button1);
  setFocusProxy(Edit1);
  Edit1->setFocus();

  connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Edit1KeyPress);
  connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  resize(123, 115);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (default_key_problem_.isEmpty()) return;
  // After the window itself is on the screen, so that the message stands over it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        const QString problem = std::exchange(default_key_problem_, QString());
        if (!problem.isEmpty()) dialogs_.show_error(this, BoxText(problem.toStdString()));
      },
      Qt::QueuedConnection);
}

void TForm1::Edit1KeyPress() { RunCipher(); }

void TForm1::CheckBox1Click() { Edit1->setEchoMode(CheckBox1->isChecked() ? QLineEdit::Normal : QLineEdit::Password); }

void TForm1::Button1Click() { RunCipher(); }

void TForm1::RunCipher() {
  if (jobs_.Busy()) return;
  const CipherKey key = CipherKeyFromText(Edit1->text().toStdString());
  if (!key.ok()) {
    dialogs_.show_error(this, BoxText(key.problem));
    Edit1->setFocus();
    return;
  }
  key_ = key.bytes;
  next_ = 0;
  stop_asked_ = false;
  // A run from its first question on: closing the window meanwhile stops it.
  jobs_.WhenIdle([this] { CipherNext(); });
}

QString TForm1::AskSavePath(const QString& folder, const QString& name) {
  centralWidget()->setEnabled(false);
  const QString chosen = dialogs_.ask_save_path(this, folder, name);
  centralWidget()->setEnabled(true);
  return chosen;
}

void TForm1::CipherNext() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  while (next_ < arguments_.size() && !jobs_.closing()) {
    const std::string& input = arguments_[next_++];
    try {
      CheckInputKind(input);
    } catch (const CipherFailure& failure) {
      dialogs_.show_error(this, BoxText(FailureMessage(failure)));
      continue;
    }
    const SaveName name(NamePart(input));
    const QString chosen = AskSavePath(desktop, name.shown());
    if (jobs_.closing()) break;
    if (chosen.isEmpty()) {
      const size_t left = arguments_.size() - next_;
      if (left == 0 || std::exchange(stop_asked_, true) || !dialogs_.confirm_stop_run(this, left)) continue;
      // Stopped: the window stays, with its key, for another run.
      key_.clear();
      Edit1->setFocus();
      return;
    }
    const std::string output = name.PathFor(chosen);
    if (name.KeepsInexactName(chosen)) {
      // The dialog looked for the shown name, not for this one, before it let it be replaced.
      if (!dialogs_.confirm_inexact_name(this, name.shown(), PathTaken(output))) continue;
    }
    CipherOne(input, output);
    return;
  }
  key_.clear();
  close();
}

void TForm1::CipherOne(const std::string& input, const std::string& output) {
  // The progress shows only when a file takes a while; its Cancel leaves the chosen file as it
  // was, and the run goes on with the next.
  const QString shown = QFile::decodeName(NamePart(input).c_str());
  const auto failure = std::make_shared<std::optional<CipherFailure>>();
  jobs_.Start({
      .work =
          [input, output, key = key_, failure](JobProgress& control) {
            const auto report = [&control](uint64_t done, uint64_t total) {
              control.SetProgress(std::min(done, total), total);
              return !control.Cancelled();
            };
            try {
              CipherFile(input, output, key, report);
            } catch (const CipherFailure& caught) {
              *failure = caught;
            }
          },
      .done =
          [this, failure](const JobOutcome& outcome) {
            if (*failure) {
              dialogs_.show_error(this, BoxText(FailureMessage(**failure)));
            } else if (outcome.kind == JobOutcome::kFailed) {
              dialogs_.show_error(this, BoxText(outcome.message));
            }
            CipherNext();
          },
      .describe = [shown](JobProgress&) { return QStringLiteral("Шифрование файла «%1»…").arg(shown); },
  });
}

}  // namespace kit::filecipher
