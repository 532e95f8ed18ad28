/*
 * Builds the main window: a menu with open, find, find next and go to offset; a client row holding
 * the ByteView and its scroll bar; and a status label showing the file size. Dialogs are reached
 * through the dialogs_ table of callables, so the commands never build them directly, and
 * DesktopDialogs supplies the Qt ones. Searches run as background jobs through jobs_. While a
 * search runs, UpdateCommands disables the search and go-to commands, and opening a file first
 * cancels the job and waits for idle. A file found shorter than its recorded size reaches
 * NoteShortening, which refreshes the size line and the view before telling the user.
 */
#include "hexview/form1.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <cerrno>

#include "hexview/byte_view.hpp"
#include "hexview/go_to.hpp"
#include "hexview/shortening.hpp"
#include "hexview/size_line.hpp"
#include "platform/error_text.hpp"
#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"

namespace kit::hexview {
namespace {

const QString kCaption = QStringLiteral("HEX Viewer");
const QString kOpenFailed = QStringLiteral("Неудалось открыть файл!");
const QColor kViewColour(0xD7, 0xE4, 0xF2);

// These give the view an area of 689 by 411 pixels; the constructor adds the bar, the menu and the
// status bar around it.
constexpr int kViewWidth = 689;
constexpr int kViewHeight = 411;
constexpr int kScrollBarWidth = 17;
constexpr int kStatusBarHeight = 19;

// The lambdas fill Dialogs positionally in its member order; from their use below these are
// choose_file, show_message, ask_offset, ask_find, ask_yes_no and show_info.
TForm1::Dialogs DesktopDialogs() {
  return {
      [](QWidget* parent) { return QFileDialog::getOpenFileName(parent); },
      [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, parent);
        box.exec();
      },
      [](QWidget* parent) -> std::optional<QString> {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("Перейти к смещению"));
        dialog.setLabelText(QStringLiteral("&Смещение (496, 0x1F0, $1F0 или 1F0h):"));
        dialog.setOkButtonText(QStringLiteral("Перейти"));
        dialog.setCancelButtonText(QStringLiteral("Отмена"));
        // Cancel gives nullopt. An accepted empty text is returned as is and left for GoTo to
        // reject.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue();
      },
      [](QWidget* parent, const FindRequest& last) -> std::optional<FindRequest> {
        FindDialog dialog(last, parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.request();
      },
      [](QWidget* parent, const QString& question) {
        QMessageBox box(QMessageBox::Question, kCaption, question, QMessageBox::Yes | QMessageBox::No, parent);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
        return box.exec() == QMessageBox::Yes;
      },
      [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, parent);
        box.exec();
      },
  };
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), dialogs_(DesktopDialogs()), jobs_(*this, {.title = kCaption}) {
  setObjectName("Form1");
  setWindowTitle(kCaption);
  QFont font = QApplication::font();
  font.setPointSize(8);
  setFont(font);

  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  N1 = MainMenu1->addMenu(QStringLiteral("Файл"));
  N1->setObjectName("N1");
  N2 = N1->addAction(QStringLiteral("Открыть"));
  N2->setObjectName("N2");
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
  N3 = MainMenu1->addMenu(QStringLiteral("Поиск"));
  N3->setObjectName("N3");
  N4 = N3->addAction(QStringLiteral("Найти..."));
  N4->setObjectName("N4");
  N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(N4, &QAction::triggered, this, &TForm1::N4Click);
  N5 = N3->addAction(QStringLiteral("Найти далее"));
  N5->setObjectName("N5");
  N5->setShortcut(Qt::Key_F3);
  connect(N5, &QAction::triggered, this, &TForm1::N5Click);
  N6 = N3->addAction(QStringLiteral("Перейти к смещению..."));
  N6->setObjectName("N6");
  N6->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(N6, &QAction::triggered, this, &TForm1::N6Click);
  // F10 opens the menu bar, so that every command is reachable without a mouse.
  auto* menu_key = new QAction(this);
  menu_key->setShortcut(Qt::Key_F10);
  addAction(menu_key);
  // Activating the first menu's action opens the menu bar at "Файл".
  connect(menu_key, &QAction::triggered, this, [this] { MainMenu1->setActiveAction(N1->menuAction()); });

  auto* client = new QWidget(this);
  client->setAutoFillBackground(true);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, kViewColour);
  client->setPalette(palette);
  auto* row = new QHBoxLayout(client);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  // The layout makes the bar the client's child after the view, so that screen readers and
  // the focus chain meet the view first.
  ScrollBar1 = new QScrollBar(Qt::Vertical);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar1->setFixedWidth(kScrollBarWidth);
  // The bar holds keyboard focus in place of the view, which takes none. Its keys reach ByteView
  // through the event filter the view installs on it.
  ScrollBar1->setFocusPolicy(Qt::StrongFocus);
  ScrollBar1->setAccessibleName(QStringLiteral("Положение в файле"));

  PaintBox1 = new ByteView(model_, ScrollBar1, client);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setFocusPolicy(Qt::NoFocus);
  PaintBox1->setAccessibleName(QStringLiteral("Байты файла"));
  // The signal arrives queued after the paint, so the window may show a message box without
  // painting from inside a paint.
  connect(PaintBox1, &ByteView::ShorteningNoted, this, &TForm1::NoteShortening);
  row->addWidget(PaintBox1, 1);
  row->addWidget(ScrollBar1);
  setCentralWidget(client);
  // Focus given to the window goes on to the bar.
  setFocusProxy(ScrollBar1);
  ScrollBar1->setFocus();

  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setFixedHeight(kStatusBarHeight);
  // No accessible name of its own: a screen reader reads the label's text, which is the size itself.
  status_text_ = new QLabel(StatusBar1);
  StatusBar1->addWidget(status_text_, 1);

  // WorkRunning re-enables or disables the commands as a search starts and ends.
  connect(&jobs_, &BackgroundJobs::WorkRunning, this, &TForm1::UpdateCommands);
  UpdateCommands();

  // The menu bar's height is added so the view itself keeps its 411 pixels.
  resize(kViewWidth + kScrollBarWidth, MainMenu1->sizeHint().height() + kViewHeight + kStatusBarHeight);
  if (const QScreen* where = screen())
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), where->availableGeometry()));
}

TForm1::~TForm1() = default;

QString TForm1::StatusText() const { return status_text_->text(); }

void TForm1::FormCreate(const std::string& argument) {
  if (argument.empty()) return;
  // The failure text carries the argument itself, while the title shows only its name part.
  if (ShowFile(argument, kOpenFailed + QString::fromLocal8Bit(argument)))
    setWindowTitle(QString::fromLocal8Bit(NamePart(argument)));
}

void TForm1::N2Click() {
  const QString chosen = dialogs_.choose_file(this);
  if (chosen.isEmpty()) return;
  // A search still running stops; the file opens once it has.
  jobs_.Cancel();
  // The path is stored as local 8-bit bytes, matching how FormCreate reads its argument. WhenIdle
  // runs the open only after the cancelled search has finished.
  jobs_.WhenIdle([this, path = QFile::encodeName(chosen).toStdString()] { ShowFile(path, kOpenFailed); });
}

bool TForm1::ShowFile(const std::string& path, const QString& failure_text) {
  search_.Forget();
  const bool opened = PaintBox1->Open(path);
  // Called on failure too, since Open changes whether a file is open either way.
  UpdateCommands();
  if (!opened) {
    dialogs_.show_message(this, failure_text);
    status_text_->clear();
    return false;
  }
  ShowSizeLine();
  return true;
}

void TForm1::ShowSizeLine() {
  // The size line uses the locale's decimal separator.
  const std::string separator = QLocale().decimalPoint().toStdString();
  status_text_->setText(QString::fromStdString(SizeLine(model_.file_size(), separator)));
}

void TForm1::FollowSize() {
  // The size line is shown only while a file is open, but the view follows in either case.
  if (model_.file_open()) ShowSizeLine();
  PaintBox1->FollowSize();
}

void TForm1::NoteShortening() {
  // TakeShortening yields nothing when no cut was noted, which is why the code below can call
  // NoteShortening freely.
  const std::optional<Shortening> shortening = model_.TakeShortening();
  if (!shortening) return;
  FollowSize();
  dialogs_.show_info(this, QString::fromStdString(ShorteningText(*shortening)));
}

void TForm1::UpdateCommands() {
  const bool can_search = model_.file_open() && !searching();
  for (QAction* command : {N4, N5, N6}) command->setEnabled(can_search);
}

void TForm1::N6Click() {
  // This repeats the check UpdateCommands applies to the actions, for calls that do not go through
  // an enabled action.
  if (!model_.file_open() || searching()) return;
  const std::optional<QString> text = dialogs_.ask_offset(this);
  if (!text) return;
  const GoToOutcome outcome = GoTo(model_, text->toStdString());
  switch (outcome.kind) {
    case GoToOutcome::kShown: PaintBox1->ShowMove(); return;
    case GoToOutcome::kPastEnd:
      // After the shortening is reported, falls through to show the outcome's message.
      NoteShortening();  // a cut found on the way is told first
      [[fallthrough]];
    case GoToOutcome::kNoOffset: dialogs_.show_message(this, QString::fromStdString(outcome.message)); return;
  }
}

void TForm1::N4Click() {
  if (!model_.file_open() || searching()) return;
  const SearchRequest& last = search_.last_request();
  const std::optional<FindRequest> request =
      dialogs_.ask_find(this, {QString::fromStdString(last.text), last.kind, last.ignore_case});
  if (!request) return;
  // Ask returns an error text when the request cannot become a pattern; no search starts in that
  // case.
  if (const std::optional<std::string> error =
          search_.Ask({request->text.toStdString(), request->kind, request->ignore_case})) {
    dialogs_.show_message(this, QString::fromStdString(*error));
    return;
  }
  RunSearch(search_.FromView());
}

void TForm1::N5Click() {
  if (!model_.file_open() || searching()) return;
  // Find next with no pattern yet opens the find dialog instead.
  if (!search_.has_pattern()) return N4Click();
  RunSearch(search_.FromView());
}

void TForm1::RunSearch(std::unique_ptr<SearchPass> made) {
  if (!made) {
    // The message comes from the errno left by the failed attempt to make the pass.
    dialogs_.show_message(this, QString::fromStdString(IoErrorFromErrno(errno).what()));
    return;
  }
  NoteShortening();  // a file cut before the search began
  // Shared because work, done, describe and on_cancel each hold the pass, which must outlive
  // whichever of them runs last.
  const std::shared_ptr<SearchPass> pass = std::move(made);
  jobs_.Start({
      .work = [pass](JobProgress&) { pass->Run(); },
      .done =
          [this, pass](const JobOutcome& outcome) {
            if (jobs_.closing()) return;  // no question or message for a window that goes
            if (outcome.kind == JobOutcome::kFailed) {
              dialogs_.show_message(this, QString::fromStdString(ErrorBoxText(outcome.message)));
              return;
            }
            SearchEnded(*pass);
          },
      .describe =
          [this, pass](JobProgress& control) {
            // Progress is the pass's bytes done out of pass->size.
            control.SetProgress(pass->progress.done.load(), pass->size);
            return QString::fromStdString(search_.ProgressText(*pass));
          },
      .on_cancel = [pass] { pass->progress.Cancel(); },
  });
}

void TForm1::SearchEnded(const SearchPass& pass) {
  const SearchEnd end = search_.End(pass);
  const QString text = QString::fromStdString(end.text);
  switch (end.kind) {
    case SearchEnd::kNothing: return;
    case SearchEnd::kShowMatch: PaintBox1->ShowMove(); return;
    case SearchEnd::kAskWrap:
      // A yes starts another pass through RunSearch, so a pass that cannot be made is reported the
      // same way.
      if (dialogs_.ask_yes_no(this, text)) RunSearch(search_.Wrap());
      return;
    case SearchEnd::kInform: dialogs_.show_info(this, text); return;
    case SearchEnd::kFail:
      // The size line and view are refreshed before the message that explains the change.
      FollowSize();  // the file's end came before its size
      dialogs_.show_message(this, text);
      return;
  }
}

// Keys and the wheel that reach the window itself move the view as they do over it.
void TForm1::keyPressEvent(QKeyEvent* event) {
  // Keys the view does not handle go on to QMainWindow, so menu shortcuts and other keys still
  // work.
  if (!PaintBox1->HandleKey(event->key())) QMainWindow::keyPressEvent(event);
}

void TForm1::wheelEvent(QWheelEvent* event) { PaintBox1->TakeWheel(event); }

}  // namespace kit::hexview
