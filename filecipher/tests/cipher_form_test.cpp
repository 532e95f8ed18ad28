#include "filecipher/cipher_form.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "filecipher/rc4.hpp"

namespace kit {
namespace {

// Answers the save dialogs from a script and keeps every question and message.
class FakeDialogs : public CipherDialogs {
 public:
  struct Asked {
    QString folder;
    QString name;
  };
  QStringList answers;
  QList<Asked> asked;
  QStringList errors;

  QString AskSavePath(QWidget*, const QString& folder, const QString& name) override {
    asked.append({folder, name});
    return answers.isEmpty() ? QString() : answers.takeFirst();
  }
  void ShowError(QWidget*, const QString& message) override { errors.append(message); }
};

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& data) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(data);
}

QByteArray Enciphered(QByteArray data, std::string_view key) {
  CipherState state;
  CipherInit(state, key);
  for (char& c : data) c = static_cast<char>(CipherByte(state, static_cast<uint8_t>(c)));
  return data;
}

}  // namespace

class CipherFormTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // A shown window over `inputs` whose dialogs are `fake` (kept by the window).
  std::unique_ptr<TForm1> Open(const QStringList& inputs, FakeDialogs*& fake) {
    std::vector<std::string> arguments;
    for (const QString& input : inputs) arguments.push_back(Path(input).toStdString());
    auto dialogs = std::make_unique<FakeDialogs>();
    fake = dialogs.get();
    auto form = std::make_unique<TForm1>(arguments, std::move(dialogs));
    form->show();
    if (!QTest::qWaitForWindowActive(form.get())) qWarning("window not active");
    return form;
  }

 private slots:
  void init() { qunsetenv("FILECIPHER_DEFAULT_KEY"); }

  void opensWithTheDefaultKeySelected() {
    FakeDialogs* fake;
    auto form = Open({"a"}, fake);
    QCOMPARE(form->Label1->text(), QStringLiteral("Ключ шифрования"));
    QCOMPARE(form->Button1->text(), QStringLiteral("OK"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("ZQX"));
    QCOMPARE(form->Edit1->selectedText(), QStringLiteral("ZQX"));
    QCOMPARE(form->Edit1->maxLength(), 255);
    QCOMPARE(form->Edit1->echoMode(), QLineEdit::Password);
    QVERIFY(form->Edit1->hasFocus());
    QVERIFY(fake->asked.isEmpty());

    qputenv("FILECIPHER_DEFAULT_KEY", "Пароль");
    auto configured = Open({"a"}, fake);
    QCOMPARE(configured->Edit1->text(), QStringLiteral("Пароль"));
  }

  void cancelledDialogSkipsOnlyItsFile() {
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) WriteAll(Path(name), QByteArray(name).repeated(100));
    FakeDialogs* fake;
    auto form = Open({"one.txt", "two.txt", "three.txt"}, fake);
    fake->answers = {Path("one.out"), QString(), Path("three.out")};
    QTest::keyClick(form->Edit1, Qt::Key_Return);

    QCOMPARE(fake->asked.size(), 3);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QCOMPARE(fake->asked[0].folder, desktop);
    QCOMPARE(fake->asked[0].name, QStringLiteral("one.txt"));
    QCOMPARE(fake->asked[1].name, QStringLiteral("two.txt"));
    QCOMPARE(fake->asked[2].name, QStringLiteral("three.txt"));
    QCOMPARE(ReadAll(Path("one.out")), Enciphered(QByteArray("one.txt").repeated(100), "ZQX"));
    QVERIFY(!QFile::exists(Path("two.out")));
    QCOMPARE(ReadAll(Path("three.out")), Enciphered(QByteArray("three.txt").repeated(100), "ZQX"));
    QVERIFY(fake->errors.isEmpty());
    QVERIFY(!form->isVisible());
  }

  void cyrillicKeyIsOneWindows1251ByteALetter() {
    WriteAll(Path("plain"), "Привет, мир");
    FakeDialogs* fake;
    auto form = Open({"plain"}, fake);
    fake->answers = {Path("plain.out")};
    // Typed over the selected default key, one Cyrillic letter at a time.
    for (const QChar letter : QStringLiteral("Ключ"))
      QTest::sendKeyEvent(QTest::Click, form->Edit1, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    QCOMPARE(form->Edit1->text(), QStringLiteral("Ключ"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(ReadAll(Path("plain.out")), Enciphered("Привет, мир", "\xCA\xEB\xFE\xF7"));
  }

  void enterAndOkDoTheSame() {
    WriteAll(Path("data"), QByteArray(5000, 'x'));
    FakeDialogs* by_enter;
    auto first = Open({"data"}, by_enter);
    by_enter->answers = {Path("by-enter")};
    first->Edit1->setText("k");
    QTest::keyClick(first->Edit1, Qt::Key_Enter);

    FakeDialogs* by_ok;
    auto second = Open({"data"}, by_ok);
    by_ok->answers = {Path("by-ok")};
    second->Edit1->setText("k");
    QTest::mouseClick(second->Button1, Qt::LeftButton);

    QCOMPARE(ReadAll(Path("by-enter")), ReadAll(Path("by-ok")));
    QCOMPARE(ReadAll(Path("by-ok")), Enciphered(QByteArray(5000, 'x'), "k"));
    QVERIFY(!first->isVisible());
    QVERIFY(!second->isVisible());
  }

  void refusedKeyTouchesNothingAndKeepsTheWindow() {
    WriteAll(Path("data"), "contents");
    for (const QString& key : {QString(), QStringLiteral("ключ☺")}) {
      FakeDialogs* fake;
      auto form = Open({"data"}, fake);
      fake->answers = {Path("never")};
      form->Edit1->setText(key);
      QTest::keyClick(form->Edit1, Qt::Key_Return);
      QCOMPARE(fake->errors.size(), 1);
      QVERIFY(fake->asked.isEmpty());
      QVERIFY(!QFile::exists(Path("never")));
      QVERIFY(form->isVisible());
      QCOMPARE(form->Edit1->text(), key);
      if (!key.isEmpty()) QVERIFY2(fake->errors[0].contains("«☺»"), qPrintable(fake->errors[0]));
    }
  }

  void failedFileIsReportedAndTheRunGoesOn() {
    WriteAll(Path("good"), "good contents");
    FakeDialogs* fake;
    auto form = Open({"missing", "good"}, fake);
    fake->answers = {Path("missing.out"), Path("good.out")};
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(fake->errors.size(), 1);
    QCOMPARE(fake->errors[0], QStringLiteral("Не удалось прочитать файл «%1»: File not found.").arg(Path("missing")));
    QVERIFY(!QFile::exists(Path("missing.out")));
    QCOMPARE(ReadAll(Path("good.out")), Enciphered("good contents", "ZQX"));
    QVERIFY(!form->isVisible());
  }

  void noArgumentsShowsNothing() {
    QProcess program;
    program.start(FILECIPHER_PROGRAM, {});
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().isEmpty());
    QVERIFY(program.readAllStandardError().isEmpty());
  }
};

}  // namespace kit

QTEST_MAIN(kit::CipherFormTest)
#include "cipher_form_test.moc"
