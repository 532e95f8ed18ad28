#include "filecipher/cipher_form.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <iterator>
#include <memory>

#include "filecipher/rc4.hpp"

namespace kit::filecipher {
namespace {

// Answers the save dialogs from a script and keeps every question and message.
struct FakeDialogs {
  struct Asked {
    QString folder;
    QString name;
  };
  QStringList answers;
  QList<Asked> asked;
  QStringList errors;
  QStringList inexact_names;
  bool write_inexact_name = true;
  QList<size_t> stop_questions;  // the files left, each time stopping the run was offered
  bool stop_run = false;
  // The save dialog during which the window is closed, as its user may; -1 for none. The
  // dialog then goes, as the real one does, without a name.
  qsizetype close_window_at = -1;

  // The window's dialogs answered by `fake`, which they keep alive.
  static TForm1::Dialogs For(const std::shared_ptr<FakeDialogs>& fake) {
    return {
        [fake](QWidget* window, const QString& folder, const QString& name) {
          fake->asked.append({folder, name});
          if (fake->asked.size() - 1 == fake->close_window_at) {
            window->close();
            return QString();
          }
          return fake->answers.isEmpty() ? QString() : fake->answers.takeFirst();
        },
        [fake](QWidget*, size_t left) {
          fake->stop_questions.append(left);
          return fake->stop_run;
        },
        [fake](QWidget*, const QString& shown, bool replaces) {
          fake->inexact_names.append(shown + (replaces ? " (replaces)" : ""));
          return fake->write_inexact_name;
        },
        [fake](QWidget*, const QString& message) { fake->errors.append(message); },
    };
  }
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

  // A shown window over the files named `inputs` whose dialogs are `fake` (kept by the window).
  std::unique_ptr<TForm1> Open(const std::vector<std::string>& inputs, FakeDialogs*& fake) {
    std::vector<std::string> arguments;
    for (const std::string& input : inputs)
      arguments.push_back(QFile::encodeName(dir_.path()).toStdString() + "/" + input);
    const auto dialogs = std::make_shared<FakeDialogs>();
    fake = dialogs.get();
    auto form = std::make_unique<TForm1>(arguments);
    form->SetDialogs(FakeDialogs::For(dialogs));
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
    QCOMPARE(form->Edit1->echoMode(), QLineEdit::Password);
    QCOMPARE(form->CheckBox1->text(), QStringLiteral("Показать ключ"));
    QVERIFY(!form->CheckBox1->isChecked());
    QVERIFY(form->Edit1->hasFocus());
    QVERIFY(fake->asked.isEmpty());
    QVERIFY(fake->errors.isEmpty());
    QCOMPARE(form->windowTitle(), QStringLiteral("filecipher"));
    // The window's own size, and no caption cut short in it.
    QCOMPARE(form->size(), QSize(123, 115));
    for (QWidget* control : {static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->CheckBox1),
                             static_cast<QWidget*>(form->Button1)}) {
      QVERIFY2(control->width() >= control->minimumSizeHint().width(), qPrintable(control->objectName()));
      QVERIFY2(
          form->rect().contains(control->geometry().translated(control->parentWidget()->mapTo(form.get(), QPoint()))),
          qPrintable(control->objectName()));
    }

    qputenv("FILECIPHER_DEFAULT_KEY", "Пароль");
    auto configured = Open({"a"}, fake);
    QCOMPARE(configured->Edit1->text(), QStringLiteral("Пароль"));
  }

  // Shown on request, from the keyboard, without touching the key's selection or Enter; a
  // screen reader reads it only while it is shown.
  void showKeyCheckBoxRevealsTheKey() {
    WriteAll(Path("data"), "contents");
    FakeDialogs* fake;
    auto form = Open({"data"}, fake);
    fake->answers = {Path("data.out")};
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(form->Edit1);
    QVERIFY(field != nullptr);
    QVERIFY(field->text(QAccessible::Value) != QStringLiteral("ZQX"));

    QTest::keyClick(form->Edit1, Qt::Key_Tab);
    QVERIFY(form->CheckBox1->hasFocus());
    QTest::keyClick(form->CheckBox1, Qt::Key_Space);
    QVERIFY(form->CheckBox1->isChecked());
    QCOMPARE(form->Edit1->echoMode(), QLineEdit::Normal);
    QCOMPARE(field->text(QAccessible::Value), QStringLiteral("ZQX"));
    QTest::keyClick(form->CheckBox1, Qt::Key_Tab);
    QVERIFY(form->Button1->hasFocus());

    QTest::keyClick(form->Button1, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(form->CheckBox1, Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(form->Edit1->hasFocus());
    QTest::keyClicks(form->Edit1, "key");
    QCOMPARE(form->Edit1->text(), QStringLiteral("key"));
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(ReadAll(Path("data.out")), Enciphered("contents", "key"));

    auto second = Open({"data"}, fake);
    second->CheckBox1->click();
    QCOMPARE(second->Edit1->echoMode(), QLineEdit::Normal);
    QCOMPARE(second->Edit1->selectedText(), QStringLiteral("ZQX"));
    second->CheckBox1->click();
    QCOMPARE(second->Edit1->echoMode(), QLineEdit::Password);
    QCOMPARE(second->Edit1->selectedText(), QStringLiteral("ZQX"));
  }

  // A default key the field cannot hold whole is not cut to fit: the field stays empty,
  // so nothing can be enciphered with it, and the user is told why.
  void tooLongDefaultKeyIsRefused() {
    WriteAll(Path("data"), "contents");
    qputenv("FILECIPHER_DEFAULT_KEY", QByteArray(300, 'a'));
    FakeDialogs* fake;
    auto form = Open({"data"}, fake);
    fake->answers = {Path("never")};
    QTRY_COMPARE(fake->errors.size(), 1);
    QVERIFY2(fake->errors[0].contains(QStringLiteral("Ключ по умолчанию")) && fake->errors[0].contains("255"),
             qPrintable(fake->errors[0]));
    QCOMPARE(form->Edit1->text(), QString());
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(fake->errors.size(), 2);
    QVERIFY(fake->asked.isEmpty());
    QVERIFY(!QFile::exists(Path("never")));
    QVERIFY(form->isVisible());

    // 130 emoji are not too long a key (260 UTF-16 units, but 130 characters); the code page
    // is what keeps them from being one.
    qputenv("FILECIPHER_DEFAULT_KEY", QStringLiteral("😀").repeated(130).toUtf8());
    auto emoji = Open({"data"}, fake);
    QTRY_COMPARE(fake->errors.size(), 1);
    QCOMPARE(fake->errors[0],
             QStringLiteral("Ключ по умолчанию (FILECIPHER_DEFAULT_KEY) не взят. В ключе есть символы, "
                            "которых нет в кодировке Windows-1251: «😀»."));
    QCOMPARE(emoji->Edit1->text(), QString());

    qputenv("FILECIPHER_DEFAULT_KEY", QByteArray(255, 'a'));
    auto longest = Open({"data"}, fake);
    QCOMPARE(longest->Edit1->text(), QString(255, 'a'));
    QTest::qWait(0);
    QVERIFY(fake->errors.isEmpty());
  }

  // A pasted key is taken whole: one longer than a key can be is refused, not cut to fit and
  // used as another key than the one pasted.
  void pastedKeyIsTakenWholeOrRefused() {
    WriteAll(Path("data"), "contents");
    for (const int length : {255, 256, 40000}) {
      const QString key(length, QLatin1Char('k'));
      FakeDialogs* fake;
      auto form = Open({"data"}, fake);
      fake->answers = {Path("data.out")};
      QGuiApplication::clipboard()->setText(key);
      QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
      QTest::keyClick(form->Edit1, Qt::Key_Return);
      if (length <= 255) {
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(fake->errors.isEmpty());
        QCOMPARE(ReadAll(Path("data.out")), Enciphered("contents", key.toStdString()));
        continue;
      }
      QCOMPARE(fake->errors, QStringList{QStringLiteral("Ключ длиннее 255 символов.")});
      QVERIFY(fake->asked.isEmpty());
      QVERIFY(form->isVisible());
    }
  }

  // A folder or a pipe is refused before a name for its result is asked, and the run goes on.
  void notAPlainFileIsRefusedBeforeItsNameIsAsked() {
    WriteAll(Path("good"), "good contents");
    QVERIFY(QDir(dir_.path()).mkdir("folder"));
    QCOMPARE(mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
    FakeDialogs* fake;
    auto form = Open({"folder", "pipe", "good"}, fake);
    fake->answers = {Path("good.out")};
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(fake->asked.size(), 1);
    QCOMPARE(fake->asked[0].name, QStringLiteral("good"));
    const QStringList expected{
        QStringLiteral("Не удалось прочитать файл «%1»: это папка, а не обычный файл.").arg(Path("folder")),
        QStringLiteral("Не удалось прочитать файл «%1»: это канал, а не обычный файл.").arg(Path("pipe"))};
    QCOMPARE(fake->errors, expected);
    QCOMPARE(ReadAll(Path("good.out")), Enciphered("good contents", "ZQX"));
    QVERIFY(!form->isVisible());
  }

  // A name that is not UTF-8 is proposed as it can be shown; kept as proposed, it means
  // the input's own name, and the user is told before anything is written.
  void nameThatIsNotUtf8IsKept() {
    const QByteArray bad = "bad\xffname.bin";
    const QString folder = dir_.path() + "/";
    const std::string bad_path = QFile::encodeName(folder).toStdString() + bad.toStdString();
    // The name the shown one would be written under: another file than the input.
    WriteAll(folder + QFile::decodeName(bad), "x");
    {
      std::ofstream out(bad_path, std::ios::binary);
      out << "secret";
    }
    // A name the temporary folder's clean-up cannot spell.
    const auto remove_bad = qScopeGuard([&] { unlink(bad_path.c_str()); });
    const QString shown = QFile::decodeName(bad);
    FakeDialogs* fake;
    auto form = Open({bad.toStdString(), bad.toStdString(), bad.toStdString()}, fake);
    fake->answers = {folder + shown + ".new", folder + "other", folder + shown};
    fake->write_inexact_name = true;
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QTRY_VERIFY(!form->isVisible());

    QCOMPARE(fake->asked.size(), 3);
    QCOMPARE(fake->asked[0].name, shown);
    // Another name is taken as typed; only the kept one stands for the input's name,
    // which is there already and is replaced.
    QCOMPARE(fake->inexact_names, QStringList{shown + " (replaces)"});
    QVERIFY(fake->errors.isEmpty());
    QCOMPARE(ReadAll(folder + shown + ".new"), Enciphered("secret", "ZQX"));
    QCOMPARE(ReadAll(folder + "other"), Enciphered("secret", "ZQX"));
    std::ifstream in(bad_path, std::ios::binary);
    std::string replaced((std::istreambuf_iterator<char>(in)), {});
    QCOMPARE(QByteArray::fromStdString(replaced), Enciphered("secret", "ZQX"));
    QCOMPARE(ReadAll(folder + QFile::decodeName(bad)), QByteArray("x"));

    // Declined: nothing is written for that file.
    FakeDialogs* declining;
    auto second = Open({bad.toStdString()}, declining);
    declining->answers = {folder + "elsewhere/" + shown};
    declining->write_inexact_name = false;
    QDir(folder).mkdir("elsewhere");
    QTest::keyClick(second->Edit1, Qt::Key_Return);
    QCOMPARE(declining->inexact_names, QStringList{shown});
    QVERIFY(QDir(folder + "elsewhere").isEmpty());
  }

  // A screen reader finds a window named as the program, and a name for every control
  // that takes the focus.
  void accessibleAsAWindowWithNamedControls() {
    FakeDialogs* fake;
    auto form = Open({"a"}, fake);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("filecipher"));

    QMap<QString, QString> names;  // object name -> accessible name, of every focusable control
    QList<QAccessibleInterface*> pending{window};
    while (!pending.isEmpty()) {
      QAccessibleInterface* item = pending.takeFirst();
      for (int i = 0; i < item->childCount(); ++i) pending.append(item->child(i));
      if (item->state().focusable && item->object() != nullptr)
        names.insert(item->object()->objectName(), item->text(QAccessible::Name));
    }
    const QMap<QString, QString> expected{{"Edit1", QStringLiteral("Ключ шифрования")},
                                          {"CheckBox1", QStringLiteral("Показать ключ")},
                                          {"Button1", QStringLiteral("OK")}};
    QCOMPARE(names, expected);
  }

  void cancelledDialogSkipsOnlyItsFile() {
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) WriteAll(Path(name), QByteArray(name).repeated(100));
    FakeDialogs* fake;
    auto form = Open({"one.txt", "two.txt", "three.txt"}, fake);
    fake->answers = {Path("one.out"), QString(), Path("three.out")};
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QTRY_VERIFY(!form->isVisible());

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
    QCOMPARE(fake->stop_questions, QList<size_t>{1});
    QVERIFY(!form->isVisible());
  }

  // A long run can be left at any save dialog: its Cancel offers to stop, once a run. Stopped,
  // the window stays with its key, and the next run starts from the first file again.
  void cancelledDialogOffersToStopTheRun() {
    QStringList names;
    for (int i = 0; i < 5; ++i) {
      names << QStringLiteral("f%1").arg(i);
      WriteAll(Path(names.last()), names.last().toUtf8());
    }
    std::vector<std::string> inputs;
    for (const QString& name : names) inputs.push_back(name.toStdString());
    struct Case {
      QStringList answers;  // an empty one cancels
      bool stop;
      qsizetype asked;  // save dialogs shown
      QList<size_t> stop_questions;
      QStringList written;
    };
    const QList<Case> cases{
        {{Path("f0.out"), QString()}, true, 2, {3}, {"f0.out"}},
        {{Path("f0.out"), QString(), Path("f2.out"), QString(), Path("f4.out")},
         false,
         5,
         {3},
         {"f0.out", "f2.out", "f4.out"}},
        {{Path("f0.out"), Path("f1.out"), Path("f2.out"), Path("f3.out"), QString()},
         true,
         5,
         {},
         {"f0.out", "f1.out", "f2.out", "f3.out"}},
    };
    for (const Case& c : cases) {
      for (const QString& name : names) QFile::remove(Path(name + ".out"));
      FakeDialogs* fake;
      auto form = Open(inputs, fake);
      fake->answers = c.answers;
      fake->stop_run = c.stop;
      form->Edit1->setText("k");
      QTest::keyClick(form->Edit1, Qt::Key_Return);
      const bool stopped = !c.stop_questions.isEmpty() && c.stop;
      QTRY_COMPARE(fake->asked.size(), c.asked);
      if (stopped) {
        QTest::qWait(100);
        QVERIFY(form->isVisible());
        QVERIFY(form->Edit1->isEnabled());
        QCOMPARE(form->Edit1->text(), QStringLiteral("k"));
      } else {
        QTRY_VERIFY(!form->isVisible());
      }
      QCOMPARE(fake->asked.size(), c.asked);
      QCOMPARE(fake->stop_questions, c.stop_questions);
      QVERIFY(fake->errors.isEmpty());
      for (const QString& name : names) {
        const QString out = name + ".out";
        QCOMPARE(QFile::exists(Path(out)), c.written.contains(out));
        if (c.written.contains(out)) QCOMPARE(ReadAll(Path(out)), Enciphered(name.toUtf8(), "k"));
      }
      if (!stopped) continue;
      fake->answers = {QString()};
      QTest::keyClick(form->Edit1, Qt::Key_Return);
      QCOMPARE(fake->asked.size(), c.asked + 1);
      QCOMPARE(fake->asked.last().name, QStringLiteral("f0"));
      QCOMPARE(fake->stop_questions.size(), 2);
    }
  }

  // Closing the window while a save dialog is up ends the run there: nothing more is asked
  // or written, and the window closes.
  void closingAtASaveDialogStopsTheRun() {
    for (const char* name : {"one", "two", "three"}) WriteAll(Path(name), name);
    for (const qsizetype at : {0, 1}) {
      for (const char* name : {"one.out", "two.out", "three.out"}) QFile::remove(Path(name));
      FakeDialogs* fake;
      auto form = Open({"one", "two", "three"}, fake);
      fake->answers = {Path("one.out"), Path("two.out"), Path("three.out")};
      fake->close_window_at = at;
      QTest::keyClick(form->Edit1, Qt::Key_Return);
      QTRY_VERIFY(!form->isVisible());
      QTest::qWait(50);
      QCOMPARE(fake->asked.size(), at + 1);
      QVERIFY(fake->stop_questions.isEmpty());
      QVERIFY(fake->errors.isEmpty());
      QCOMPARE(QFile::exists(Path("one.out")), at == 1);
      QVERIFY(!QFile::exists(Path("two.out")));
      QVERIFY(!QFile::exists(Path("three.out")));
    }
  }

  // The desktop's save dialog leaves the window closable (a modal one would not let the
  // window manager close it), keeps the key from being edited meanwhile, and goes when
  // the window is closed.
  void realSaveDialogLeavesTheWindowClosable() {
    QTemporaryDir folder;
    WriteAll(folder.filePath("data"), "contents");
    auto form =
        std::make_unique<TForm1>(std::vector<std::string>{QFile::encodeName(folder.filePath("data")).toStdString()});
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QPointer<QFileDialog> seen;
    bool found = false;
    bool window_blocked = true;
    bool key_editable = true;
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        look.stop();
        found = true;
        seen = dialog;
        window_blocked = QGuiApplication::modalWindow() != nullptr;
        key_editable = form->Edit1->isEnabled();
        // Either way the dialog goes: a window that cannot be closed leaves it to Escape.
        if (window_blocked) dialog->reject();
        form->close();
        return;
      }
    });
    look.start();
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QTRY_VERIFY(found);
    QVERIFY(!window_blocked);
    QVERIFY(!key_editable);
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(seen.isNull() || !seen->isVisible());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data"});
  }

  // A write past the file-size limit is reported like a full disk: the program does not let
  // the limit's signal end it without a word.
  void programIgnoresTheFileSizeSignal() {
    WriteAll(Path("data"), "contents");
    // Ignored signals are inherited: the program must ignore it of its own accord.
    const auto old_handler = signal(SIGXFSZ, SIG_DFL);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(FILECIPHER_PROGRAM, {Path("data")});
    QVERIFY(program.waitForStarted(5000));
    const auto ignored = [&program] {
      QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
      if (!status.open(QIODevice::ReadOnly)) return false;
      for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigIgn:"))
          return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1)) & 1) != 0;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ignored(), 5000);
    program.kill();
    program.waitForFinished(5000);
    signal(SIGXFSZ, old_handler);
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
    QTRY_VERIFY(!form->isVisible());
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
    QTRY_VERIFY(!first->isVisible() && !second->isVisible());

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
    fake->answers = {Path("good.out")};
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QTRY_VERIFY(!form->isVisible());
    // Said before a name for its result is asked.
    QCOMPARE(fake->asked.size(), 1);
    QCOMPARE(fake->asked[0].name, QStringLiteral("good"));
    QCOMPARE(fake->errors.size(), 1);
    QCOMPARE(fake->errors[0], QStringLiteral("Не удалось прочитать файл «%1»: File not found.").arg(Path("missing")));
    QVERIFY(!QFile::exists(Path("missing.out")));
    QCOMPARE(ReadAll(Path("good.out")), Enciphered("good contents", "ZQX"));
    QVERIFY(!form->isVisible());
  }

  // The window stays usable while a file is enciphered; closing it then stops that file,
  // leaving no result, asks for no further name, and closes once the work has stopped.
  void closingDuringARunStopsItAndAsksNoMore() {
    WriteAll(Path("big"), QByteArray(64 << 20, 'b'));
    WriteAll(Path("small"), "small");
    FakeDialogs* fake;
    auto form = Open({"big", "small"}, fake);
    fake->answers = {Path("big.out"), Path("small.out")};
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(fake->asked.size(), 1);
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(fake->asked.size(), 1);
    QVERIFY(fake->errors.isEmpty());
    QVERIFY(!QFile::exists(Path("big.out")));
    QVERIFY(!QFile::exists(Path("small.out")));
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

}  // namespace kit::filecipher

QTEST_MAIN(kit::filecipher::CipherFormTest)
#include "cipher_form_test.moc"
