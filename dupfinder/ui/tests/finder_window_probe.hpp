#pragma once
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dupfinder/ui/finder_window.hpp"

namespace kit::dup::testing {

// A finder window of the given kind over a temporary tree, and the reads and clicks
// the window tests make on it. A QtTest class derives from it after QObject, makes
// `tree_` and `form_` in init(), then calls AnswerDialogs(), and resets `form_` in
// cleanup().
// The kind is declared first so that it outlives the window that refers to it.
template <typename Kind>
class FinderWindowProbe {
 protected:
  // The window's dialogs answered by the test: failures shown go to `errors_`; Delete's
  // question goes to `confirm_trash_` (declined while it is empty) and its report of
  // files that did not go to `report_trash_failures_`; notices go to `notices_`.
  void AnswerDialogs() {
    errors_.clear();
    confirm_trash_ = nullptr;
    report_trash_failures_ = nullptr;
    trash_report_ = {};
    list_file_.clear();
    questions_.clear();
    answer_ = false;
    messages_.clear();
    notices_.clear();
    form_->SetDialogs({[this](QWidget*, const QString& message) { errors_ << message; },
                       {[this](QWidget* parent, qsizetype count, const QString& note) {
                          return confirm_trash_ && confirm_trash_(parent, count, note);
                        },
                        [this](QWidget* parent, const TrashReport& report) {
                          trash_report_ = report;
                          if (report_trash_failures_) report_trash_failures_(parent, report.lines);
                        }},
                       [this](QWidget*) { return list_file_; },
                       [this](QWidget*, const QString& question) {
                         questions_ << question;
                         return answer_;
                       },
                       [this](QWidget*, const QString& message) { messages_ << message; },
                       [this](QWidget*, const QString& message) { notices_ << message; }});
  }

  void Write(const QString& relative, const QByteArray& bytes) {
    const QString path = tree_->filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QString Path(const QString& relative) const { return relative.isEmpty() ? tree_->path() : tree_->filePath(relative); }
  std::string Arg(const QString& relative) const { return QFile::encodeName(Path(relative)).toStdString(); }
  QString Panel(int i) const { return form_->StatusPanels[i]->text(); }
  QStringList Column(int column) const {
    QStringList cells;
    auto* model = form_->ListView1->model();
    for (int r = 0; r < model->rowCount(); ++r) cells << model->index(r, column).data().toString();
    return cells;
  }
  int Row(const QString& name) const { return Column(0).indexOf(name); }
  QString Cell(const QString& name, int column) const {
    return form_->ListView1->model()->index(Row(name), column).data().toString();
  }
  void Check(const QString& name) {
    QVERIFY(form_->ListView1->model()->setData(form_->ListView1->model()->index(Row(name), 0), Qt::Checked,
                                               Qt::CheckStateRole));
  }
  QStringList Checked() const {
    QStringList names;
    auto* model = form_->ListView1->model();
    for (int r = 0; r < model->rowCount(); ++r) {
      if (model->index(r, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked) {
        names << model->index(r, 0).data().toString();
      }
    }
    return names;
  }
  // Runs a menu command by its object name and waits for the batch it started.
  void Trigger(const char* name) {
    auto* action = form_->findChild<QAction*>(name);
    QVERIFY2(action, name);
    action->trigger();
    QTRY_VERIFY(form_->Idle());
  }
  // Clicks a column's header and waits for the sort it started.
  void ClickHeader(int column) {
    QHeaderView* header = form_->ListView1->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    QTRY_VERIFY(form_->Idle());
  }
  // The start-up batch over `arguments`, waited for.
  void StartUp(const std::vector<std::string>& arguments) {
    form_->FormCreate(arguments);
    QTRY_VERIFY(form_->Idle());
  }

  Kind kind_;
  std::unique_ptr<QTemporaryDir> tree_;
  std::unique_ptr<TForm1> form_;
  QStringList errors_;
  std::function<bool(QWidget* parent, qsizetype count, const QString& note)> confirm_trash_;
  std::function<void(QWidget* parent, const QStringList& failures)> report_trash_failures_;
  TrashReport trash_report_;  // the last report of files that did not go
  QString list_file_;         // what the save dialog chooses (cancelled while empty)
  QStringList questions_;     // the yes-or-no questions asked, each answered `answer_`
  bool answer_ = false;
  QStringList messages_;  // the messages shown
  QStringList notices_;   // notices shown, such as what an undo left in the trash
};

}  // namespace kit::dup::testing
