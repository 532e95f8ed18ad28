#include <fcntl.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "dupfinder/scan/file_access.hpp"
#include "dupfinder/ui/finder_window.hpp"
#include "dupfinder/ui/row_model.hpp"
#include "dupfinder/ui/tests/finder_window_probe.hpp"
#include "foldertwin/folder_kind.hpp"
#include "foldertwin/folder_window.hpp"
#include "platform/qt/single_instance.hpp"

using kit::dup::TForm1;

namespace {

// Open failures injected by name.
QByteArray g_blocked;

int InjectedOpenAt(int dir_fd, const char* path, int flags) {
  const QByteArray name = QByteArray(path).split('/').last();
  if (!g_blocked.isEmpty() && name == g_blocked) {
    errno = EACCES;
    return -1;
  }
  return ::openat(dir_fd, path, flags);
}

}  // namespace

class WindowTest : public QObject, private kit::dup::testing::FinderWindowProbe<kit::foldertwin::FolderKind> {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
    kit::dup::SetOpenAtForTesting(InjectedOpenAt);
  }

  void init() {
    tree_ = std::make_unique<QTemporaryDir>();
    // twin1 and twin2 hold the same files under other names; odd has the same
    // size and other bytes; nested/deep has files only in its subfolder.
    Write("twin1/a.txt", "hello");
    Write("twin1/b.txt", "");
    Write("twin2/renamed", "hello");
    Write("twin2/other", "");
    Write("twin2/sub/extra", "x");
    Write("odd/c.txt", "HELLO");
    Write("blank one/e1", "");
    Write("blank two/e2", "");
    form_ = std::make_unique<TForm1>(kind_, kit::foldertwin::kFolderWindow);
    AnswerDialogs();
    g_blocked.clear();
  }

  void cleanup() { form_.reset(); }

  void emptyStartShowsTheWindowAsDescribed() {
    StartUp({});
    QCOMPARE(form_->windowTitle(), QString("CRC папки"));
    QCOMPARE(form_->size(), QSize(695, 433));
    QCOMPARE(Panel(1), QString("Всего в списке: 0"));
    QCOMPARE(Panel(2), QString("Дубликатов: 0"));
    QVERIFY(QRegularExpression("^Заняло времени: \\d+ ms$").match(Panel(0)).hasMatch());
    QCOMPARE(form_->findChild<QTableView*>("ListView1"), form_->ListView1);
    QVERIFY(form_->ListView1->showGrid());
    QCOMPARE(form_->ListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(form_->ListView1->palette().color(QPalette::Base), QColor("#FFFBF0"));

    QStringList headers, widths;
    for (int c = 0; c < 5; ++c) {
      headers << form_->ListView1->model()->headerData(c, Qt::Horizontal).toString();
      widths << QString::number(form_->ListView1->columnWidth(c));
    }
    QCOMPARE(headers, (QStringList{"Имя", "Папка", "CRC32", "Размер (байт)", "Have duplicates"}));
    QCOMPARE(widths, (QStringList{"150", "250", "80", "100", "100"}));

    QCOMPARE(Captions(form_->menuBar()->actions()),
             (QStringList{"Clear", "Delete", "Отменить удаление", "Оставить только дубликаты", "Сохранить список..."}));
    // No replacement by links: that is the file finder's.
    QCOMPARE(Captions(form_->PopupMenu1->actions()),
             (QStringList{"Check dublicate", "Отметить копии, кроме", "Invert", "-", "Check all", "Uncheck all", "-",
                          "Check selected", "Uncheck selected"}));
    QCOMPARE(form_->PopupMenu1->actions()[0]->objectName(), QString("Checkdublicate1"));
    QCOMPARE(form_->PopupMenu1->actions()[3]->objectName(), QString("N2"));
    QCOMPARE(Captions(form_->findChild<QMenu*>("KeepExcept1")->actions()),
             (QStringList{"в папке выделенной строки", "самой старой", "самой новой", "с самым коротким путём"}));
    QVERIFY(form_->Panel1->text().isEmpty());
  }

  void batchMarksTwinFoldersAndSortsByColumnClicks() {
    StartUp({Arg("")});
    QCOMPARE(Panel(1), QString("Всего в списке: 7"));
    QCOMPARE(Panel(2), QString("Дубликатов: 2"));  // the blank folders have size 0: never compared
    QCOMPARE(Cell("twin1", 4), QString("True"));
    QCOMPARE(Cell("twin2", 4), QString("True"));
    QCOMPARE(Cell("odd", 4), QString());
    QCOMPARE(Cell("odd", 3), QString("5"));
    QVERIFY(!Cell("odd", 2).isEmpty());
    QCOMPARE(Cell("sub", 2), QString());  // a size no other folder has
    QCOMPARE(Cell("twin1", 1), tree_->path());

    ClickHeader(0);  // first click after a pass: descending
    QCOMPARE(Column(0).first(), QString("twin2"));
    ClickHeader(0);
    QCOMPARE(Column(0).first(), QString("blank one"));
    ClickHeader(3);  // the direction alternates whichever column is clicked
    QCOMPARE(Column(3).first(), QString("5"));
    QCOMPARE(Column(3).last(), QString("0"));
  }

  void checkCommandsAndKeepOnlyDuplicates() {
    StartUp({Arg("")});
    Trigger("Checkdublicate1");
    QCOMPARE(Checked().size(), 1);  // one of the pair
    Trigger("Invert1");
    QCOMPARE(Checked().size(), 6);
    Trigger("Uncheckall1");
    QCOMPARE(Checked().size(), 0);
    Trigger("Checkall1");
    QCOMPARE(Checked().size(), 7);
    Trigger("Uncheckall1");

    auto* selection = form_->ListView1->selectionModel();
    selection->select(form_->ListView1->model()->index(Row("odd"), 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(form_->ListView1->model()->index(Row("sub"), 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Trigger("Checkselected1");
    QCOMPARE(Checked(), (QStringList{"odd", "sub"}));
    ClickHeader(1);  // the selection follows its rows through a sort
    Trigger("Uncheckselected1");
    QCOMPARE(Checked().size(), 0);

    const QString elapsed = Panel(0);
    Trigger("OnlyDup");
    QStringList kept = Column(0);
    kept.sort();
    QCOMPARE(kept, (QStringList{"twin1", "twin2"}));
    QCOMPARE(Panel(1), QString("Всего в списке: 2"));
    QCOMPARE(Panel(0), elapsed);
    Trigger("Clear1");
    QCOMPARE(form_->ListView1->model()->rowCount(), 0);
    QCOMPARE(Panel(1), QString("Всего в списке: 0"));
    QCOMPARE(Panel(2), QString("Дубликатов: 0"));
    QCOMPARE(Panel(0), elapsed);
  }

  void deleteSendsTheFilesOfCheckedFoldersToTheTrash() {
    StartUp({Arg("")});
    qsizetype asked = 0;
    QString note;
    confirm_trash_ = [&](QWidget*, qsizetype count, const QString& n) {
      asked = count;
      note = n;
      return false;
    };
    Check("twin2");
    Trigger("Delete1");  // declined: nothing goes, no row leaves
    QCOMPARE(asked, 2);  // the files directly in twin2, not those of twin2/sub
    QVERIFY(note.isEmpty());
    QVERIFY(QFile::exists(Path("twin2/renamed")));
    QCOMPARE(form_->ListView1->model()->rowCount(), 7);

    confirm_trash_ = [&](QWidget*, qsizetype, const QString& n) {
      note = n;
      return true;
    };
    Check("twin1");
    Trigger("Delete1");  // both copies checked: the note warns
    QCOMPARE(note, QString("Групп дубликатов, от которых не останется ни одной копии: 1."));
    QVERIFY(!QFile::exists(Path("twin1/a.txt")));
    QVERIFY(!QFile::exists(Path("twin2/renamed")));
    QVERIFY(QFile::exists(Path("twin2/sub/extra")));
    QVERIFY(QDir(Path("twin2")).exists());
    QVERIFY(QFile::exists(data_.filePath("Trash/files/renamed")));
    QCOMPARE(Row("twin1"), -1);
    QCOMPARE(Row("twin2"), -1);
    QVERIFY(Row("sub") >= 0);
    QCOMPARE(Panel(1), QString("Всего в списке: 5"));
  }

  // A file put into a checked folder after the search has no copy to fall back on.
  void deleteTellsOfACheckedFolderChangedSinceTheSearch() {
    StartUp({Arg("")});
    Check("twin2");
    Write("twin2/new", "fresh work");
    QString note;
    confirm_trash_ = [&](QWidget*, qsizetype, const QString& n) {
      note = n;
      return false;
    };
    Trigger("Delete1");
    QCOMPARE(note, QString("Отмеченных строк, изменившихся после поиска: 1."));
  }

  // A folder listed twice (through a link in the tree, or given twice): "Check
  // dublicate" checks one row, and Delete warns that the only copy goes, moves
  // each file once and takes both rows off the list.
  void deleteOfAFolderListedTwiceWarnsAndMovesEachFileOnce() {
    QVERIFY(QDir().mkpath(Path("solo/real")));
    QVERIFY(QFile::link(Path("solo/real"), Path("solo/alias")));
    const std::vector<std::string> batches[] = {{Arg("solo")}, {Arg("solo/real"), Arg("solo/real")}};
    for (const std::vector<std::string>& batch : batches) {
      Write("solo/real/f1", "abc");
      Write("solo/real/f2", "defg");
      Trigger("Clear1");
      form_->FormCreate(batch);
      QTRY_VERIFY(form_->Idle());
      Trigger("Checkdublicate1");
      QCOMPARE(Checked().size(), 1);
      qsizetype asked = 0;
      QString note;
      QStringList failures;
      confirm_trash_ = [&](QWidget*, qsizetype count, const QString& n) {
        asked = count;
        note = n;
        return true;
      };
      report_trash_failures_ = [&](QWidget*, const QStringList& f) { failures = f; };
      Trigger("Delete1");
      QCOMPARE(asked, 2);
      QCOMPARE(note, QString("Групп дубликатов, от которых не останется ни одной копии: 1."));
      QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
      QVERIFY(!QFile::exists(Path("solo/real/f1")) && !QFile::exists(Path("solo/real/f2")));
      QCOMPARE(Row("real"), -1);
      QCOMPARE(Row("alias"), -1);
      QVERIFY(errors_.isEmpty());
    }
  }

  void deleteKeepsRowsWhoseFilesDidNotAllGo() {
    StartUp({Arg("")});
    QStringList failures;
    report_trash_failures_ = [&](QWidget*, const QStringList& f) { failures = f; };
    confirm_trash_ = [&](QWidget*, qsizetype, const QString&) {
      QFile::remove(Path("twin1/b.txt"));  // gone by other means before the move
      return true;
    };
    Check("twin1");
    Check("odd");
    Trigger("Delete1");
    QCOMPARE(failures.size(), 1);
    QVERIFY(Row("twin1") >= 0);
    QCOMPARE(Row("odd"), -1);
  }

  // A file of the checked folder replaced by a folder while the question is open:
  // that folder and what it holds stay (Delete moves files only), the report lists
  // it, and the folder's other file goes.
  void aFolderThatTookAFilesPlaceDuringTheQuestionStays() {
    StartUp({Arg("")});
    Check("twin1");
    confirm_trash_ = [&](QWidget*, qsizetype, const QString&) {
      QFile::remove(Path("twin1/a.txt"));
      Write("twin1/a.txt/kept", "other");
      return true;
    };
    QStringList failures;
    report_trash_failures_ = [&](QWidget*, const QStringList& f) { failures = f; };
    Trigger("Delete1");
    QCOMPARE(failures.size(), 1);
    QCOMPARE(trash_report_.left_changed, 1);
    QVERIFY(QFile::exists(Path("twin1/a.txt/kept")));
    QVERIFY(!QFile::exists(Path("twin1/b.txt")));
    const QDir trashed(data_.filePath("Trash/files"));
    QVERIFY(trashed.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());  // no folder went
  }

  void deleteOfAFolderThatCannotBeEnteredDeletesNothing() {
    StartUp({Arg("")});
    bool asked = false;
    confirm_trash_ = [&](QWidget*, qsizetype, const QString&) { return asked = true; };
    Check("odd");
    Check("twin1");
    g_blocked = "twin1";
    Trigger("Delete1");
    QVERIFY(!asked);
    QTRY_COMPARE(errors_, QStringList{"File access denied."});
    QVERIFY(QFile::exists(Path("odd/c.txt")));
    QCOMPARE(form_->ListView1->model()->rowCount(), 7);
  }

  void handOffWaitsForTheRunningBatch() {
    StartUp({Arg("odd")});
    QStringList acknowledged;
    auto send = [&](uint32_t number, QByteArray text = {}) {
      form_->HandOff({number, text}, [&acknowledged, number] { acknowledged << QString::number(number); });
    };
    confirm_trash_ = [&](QWidget*, qsizetype, const QString&) {
      send(kit::kBeginBatchMessage);  // arrives while the delete's batch runs
      return false;
    };
    Check("odd");
    form_->findChild<QAction*>("Delete1")->trigger();
    QTRY_COMPARE(acknowledged, QStringList{"1035"});  // only once the delete's batch ended
    send(kit::kScanPathMessage, QFile::encodeName(Path("blank one")));
    send(kit::kFinishBatchMessage);
    QTRY_COMPARE(acknowledged, (QStringList{"1035", "1034", "1036"}));
    QCOMPARE(form_->Panel1->text(), Path("blank one"));
    QCOMPARE(Panel(1), QString("Всего в списке: 2"));

    // A relative path resolves against the folder the last scan or checksum left.
    send(kit::kBeginBatchMessage);
    send(kit::kScanPathMessage, "../twin1");
    send(kit::kFinishBatchMessage);
    QTRY_VERIFY(form_->Idle());
    QVERIFY(Row("twin1") >= 0);
  }

  // "Отметить копии, кроме": each rule over three twins; a folder's time is that of
  // its newest file, read from the disk.
  void keepRulesOfThePopupSubmenu() {
    Write("deep/twin3/a.txt", "hello");
    Write("deep/twin3/b.txt", "");
    const QDateTime now = QDateTime::currentDateTime();
    const auto set_time = [this](const QString& relative, const QDateTime& time) {
      QFile file(Path(relative));
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    set_time("twin1/a.txt", now.addDays(-3));  // the oldest file, in the newest folder
    set_time("twin1/b.txt", now.addSecs(-3600));
    set_time("twin2/renamed", now.addDays(-1));
    set_time("twin2/other", now.addDays(-1));
    set_time("deep/twin3/a.txt", now.addDays(-2));
    set_time("deep/twin3/b.txt", now.addDays(-2));
    StartUp({Arg("")});
    Check("odd");

    form_->ListView1->selectRow(Row("twin3"));
    Trigger("KeepInFolder1");
    QStringList checked = Checked();  // "odd" unchecked too: every rule begins so
    checked.sort();
    QCOMPARE(checked, (QStringList{"twin1", "twin2"}));

    Trigger("KeepNewest1");
    checked = Checked();
    checked.sort();
    QCOMPARE(checked, (QStringList{"twin2", "twin3"}));
    Trigger("KeepOldest1");
    checked = Checked();
    checked.sort();
    QCOMPARE(checked, (QStringList{"twin1", "twin2"}));

    Trigger("KeepShortest1");  // twin1 and twin2 are as long: the one that stands last stays
    const QString first = Row("twin1") < Row("twin2") ? "twin1" : "twin2";
    checked = Checked();
    checked.sort();
    QCOMPARE(checked, (QStringList{first, "twin3"}));
    QVERIFY(errors_.isEmpty());
  }

 private:
  static QStringList Captions(const QList<QAction*>& actions) {
    QStringList captions;
    for (QAction* a : actions) captions << (a->isSeparator() ? QString("-") : a->text());
    return captions;
  }

  QTemporaryDir data_;
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
