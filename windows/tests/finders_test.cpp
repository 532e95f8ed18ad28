// The two duplicate finders on Windows, in process: a scan of a small tree with
// Cyrillic names, its duplicates, checked rows sent to the recycle bin, and drops.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QtTest>

#include "bytetwin/file_kind.hpp"
#include "bytetwin/file_window.hpp"
#include "dupfinder/ui/tests/finder_window_probe.hpp"
#include "foldertwin/folder_kind.hpp"
#include "foldertwin/folder_window.hpp"
#include "platform/qt/dropped_paths.hpp"
#include "platform/trash/trash_service.hpp"

namespace {

using kit::dup::TForm1;

// Items in the recycle bins of all drives, as the shell counts them.
qint64 RecycledItems() {
  SHQUERYRBINFO info{};
  info.cbSize = sizeof info;
  // Gives -1 when the shell query fails, so a failed count is told apart from an empty bin; the
  // test checks for this before it compares counts.
  return SHQueryRecycleBinW(nullptr, &info) == S_OK ? info.i64NumItems : -1;
}

// Turns paths to backslashes so they compare equal to the folder cells of the list.
QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// The shell's drop of these paths onto the window: file URLs with a drive letter.
void Drop(QWidget* window, const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  QMimeData mime;
  mime.setUrls(urls);
  // The drag-enter is sent first and must be accepted, since Qt delivers a drop only to a widget
  // that accepted the drag.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
}

}  // namespace

// Each test gets a fresh temporary tree: two files holding "hello", one of them in a subfolder,
// and a third holding "HELLO", so exactly one pair has equal bytes.
class FileFinderTest : public QObject, private kit::dup::testing::FinderWindowProbe<kit::bytetwin::FileKind> {
  Q_OBJECT

 private slots:
  void init() {
    tree_ = std::make_unique<QTemporaryDir>();
    Write("отчёт.txt", "hello");
    Write("копии/отчёт (2).txt", "hello");
    Write("копии/другой.txt", "HELLO");
    form_ = std::make_unique<TForm1>(kind_, kit::bytetwin::kFileWindow);
    kit::bytetwin::PrepareWindow(*form_);
    AnswerDialogs();
  }
  void cleanup() { form_.reset(); }

  void findsTheCopiesAndRecyclesACheckedOne() {
    StartUp({Arg("")});
    QCOMPARE(form_->windowTitle(), QString("CRC файла"));
    // Three files are listed and two are counted, the two copies of "hello"; "HELLO" differs.
    QCOMPARE(Panel(1), QString("Всего в списке: 3"));
    QCOMPARE(Panel(2), QString("Дубликатов: 2"));
    QCOMPARE(Cell("отчёт (2).txt", 1), Native(Path("копии")));
    // Both copies show the same value in column 2 because their bytes match; column 4 reads True
    // for the top-level copy and stays empty for the file that has no twin.
    QCOMPARE(Cell("отчёт (2).txt", 2), Cell("отчёт.txt", 2));
    QCOMPARE(Cell("отчёт.txt", 4), QString("True"));
    QCOMPARE(Cell("другой.txt", 4), QString());

    // The bin may already hold items from earlier runs, so its count is read before the delete and
    // compared against that count plus one.
    const qint64 recycled = RecycledItems();
    Check("отчёт (2).txt");
    qsizetype asked = 0;
    // The confirmation answers yes and records the count it was shown, so the test can require
    // that exactly the one checked row was offered.
    confirm_trash_ = [&](QWidget*, qsizetype count, const QString&) {
      asked = count;
      return true;
    };
    Trigger("Delete1");
    QCOMPARE(asked, 1);
    QCOMPARE(Row("отчёт (2).txt"), -1);
    // The checked copy leaves both the list and the disk while its twin stays.
    QVERIFY(!QFile::exists(Path("копии/отчёт (2).txt")));
    QVERIFY(QFile::exists(Path("отчёт.txt")));
    QVERIFY(recycled >= 0);
    QCOMPARE(RecycledItems(), recycled + 1);
    // Wine's shell recycles into the desktop's trash and leaves no record of the bin's
    // kind, so there is no way back to offer.
    QVERIFY(!form_->findChild<QAction*>("Undo1")->isEnabled());
  }

  void dropOfAFolderAndAFileListsTheirFiles() {
    form_->FormCreate({});
    Drop(form_.get(), {Path("копии"), Path("отчёт.txt")});
    QTRY_VERIFY(form_->Idle());
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QCOMPARE(Panel(1), QString("Всего в списке: 3"));
    QCOMPARE(Cell("другой.txt", 1), Native(Path("копии")));
    QCOMPARE(Cell("отчёт (2).txt", 1), Native(Path("копии")));
    QCOMPARE(Cell("отчёт.txt", 1), Native(Path("")));
    QCOMPARE(Panel(2), QString("Дубликатов: 2"));
  }
};

// альфа and бета/вложенная hold the same two files and so are twins, while гамма holds a single
// different file.
class FolderFinderTest : public QObject, private kit::dup::testing::FinderWindowProbe<kit::foldertwin::FolderKind> {
  Q_OBJECT

 private slots:
  void init() {
    tree_ = std::make_unique<QTemporaryDir>();
    Write("альфа/x.txt", "1");
    Write("альфа/y.txt", "22");
    Write("бета/вложенная/x.txt", "1");
    Write("бета/вложенная/y.txt", "22");
    Write("гамма/x.txt", "333");
    form_ = std::make_unique<TForm1>(kind_, kit::foldertwin::kFolderWindow);
    AnswerDialogs();
  }
  void cleanup() { form_.reset(); }

  void findsTheTwinFoldersAndRecyclesTheFilesOfACheckedOne() {
    StartUp({Arg("")});
    QCOMPARE(form_->windowTitle(), QString("CRC папки"));
    QCOMPARE(Panel(2), QString("Дубликатов: 2"));
    QCOMPARE(Cell("вложенная", 1), Native(Path("бета")));
    QCOMPARE(Cell("вложенная", 2), Cell("альфа", 2));
    QCOMPARE(Cell("гамма", 3), QString("3"));

    const qint64 recycled = RecycledItems();
    Check("вложенная");
    confirm_trash_ = [](QWidget*, qsizetype, const QString&) { return true; };
    Trigger("Delete1");
    QCOMPARE(Row("вложенная"), -1);
    QVERIFY(!QFile::exists(Path("бета/вложенная/x.txt")));
    QVERIFY(!QFile::exists(Path("бета/вложенная/y.txt")));
    QVERIFY(QFile::exists(Path("альфа/x.txt")));
    // The bin grows by one item per recycled file, two here, rather than one for the folder.
    QCOMPARE(RecycledItems(), recycled + 2);
  }

  void dropOfAFolderAndAFileListsTheFolders() {
    form_->FormCreate({});
    // A folder and a file are dropped together; the file adds no row, while бета brings in itself
    // and its subfolder.
    Drop(form_.get(), {Path("бета"), Path("гамма/x.txt")});
    // The listing finishes after the drop returns, so QTRY_VERIFY keeps processing events until
    // Idle holds, before any cell is read.
    QTRY_VERIFY(form_->Idle());
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QStringList names = Column(0);
    names.sort();
    QCOMPARE(names, (QStringList{"бета", "вложенная"}));  // the file adds no row
    QCOMPARE(Cell("вложенная", 1), Native(Path("бета")));
  }
};

// The paths of a drop as the shell sends them: drives and shares, in backslashes.
class DroppedPathsTest : public QObject {
  Q_OBJECT

 private slots:
  void areTheLocalPathsInNativeSpelling() {
    QMimeData mime;
    // The lines hold an escaped drive path, a share, a web address, a relative file URL, an empty
    // one and a plain drive path; only the three absolute local paths must come out, with percent
    // escapes decoded.
    mime.setData("text/uri-list",
                 "file:///C:/a%20b/%D0%B4\r\nfile://server/share/x\r\nhttps://example.org/y\r\n"
                 "file:relative/z\r\nfile:\r\nfile:///D:/ok\r\n");
    QStringList paths;
    for (const std::string& path : kit::DroppedPaths(mime)) paths << QString::fromStdString(path);
    QCOMPARE(paths, (QStringList{"C:\\a b\\д", "\\\\server\\share\\x", "D:\\ok"}));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FileFinderTest files;
  FolderFinderTest folders;
  DroppedPathsTest drops;
  // Every suite runs, whatever the others give, and their results are OR-ed together, so any
  // failure anywhere makes the exit code nonzero.
  return QTest::qExec(&files, argc, argv) | QTest::qExec(&folders, argc, argv) | QTest::qExec(&drops, argc, argv);
}

#include "finders_test.moc"
