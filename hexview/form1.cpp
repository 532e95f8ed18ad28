#include "hexview/form1.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cerrno>

#include "hexview/int_to_base_str.hpp"
#include "hexview/page_cells.hpp"
#include "hexview/paint_box.hpp"
#include "hexview/row_rule.hpp"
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
const QColor kTextColour(0x00, 0x00, 0x00);
const QColor kMarkColour(0x31, 0x6A, 0xC5);
const QColor kMarkTextColour(0xFF, 0xFF, 0xFF);

constexpr int kViewWidth = 689;
constexpr int kViewHeight = 411;
constexpr int kScrollBarWidth = 17;
constexpr int kStatusBarHeight = 19;
constexpr int kWheelStep = 120;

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

QString Hex(uint64_t value) { return QString::fromStdString("0x" + IntToBaseStr(value, 16)); }

QFont ViewFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), dialogs_(DesktopDialogs()), view_font_(ViewFont()), jobs_(*this, {.title = kCaption}) {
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
  connect(menu_key, &QAction::triggered, this, [this] { MainMenu1->setActiveAction(N1->menuAction()); });

  auto* client = new QWidget(this);
  client->setAutoFillBackground(true);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, kViewColour);
  client->setPalette(palette);
  auto* row = new QHBoxLayout(client);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  PaintBox1 = new PaintBox(client);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setFocusPolicy(Qt::NoFocus);
  PaintBox1->setAccessibleName(QStringLiteral("Байты файла"));
  PaintBox1->on_paint = [this](QPainter& painter) { FormPaint(painter); };
  PaintBox1->on_resize = [this] { FormResize(); };
  PaintBox1->installEventFilter(this);
  row->addWidget(PaintBox1, 1);

  ScrollBar1 = new QScrollBar(Qt::Vertical, client);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar1->setFixedWidth(kScrollBarWidth);
  ScrollBar1->setRange(0, static_cast<int>(ViewModel::kDesignMaxRow));
  ScrollBar1->setSingleStep(1);
  ScrollBar1->setPageStep(1);
  ScrollBar1->setFocusPolicy(Qt::StrongFocus);
  ScrollBar1->setAccessibleName(QStringLiteral("Положение в файле"));
  ScrollBar1->installEventFilter(this);
  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm1::ScrollBar1Change);
  connect(ScrollBar1, &QScrollBar::actionTriggered, this, &TForm1::ScrollBar1Action);
  row->addWidget(ScrollBar1);
  setCentralWidget(client);
  setFocusProxy(ScrollBar1);
  ScrollBar1->setFocus();

  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setFixedHeight(kStatusBarHeight);
  // No accessible name of its own: a screen reader reads the label's text, which is the size itself.
  status_text_ = new QLabel(StatusBar1);
  StatusBar1->addWidget(status_text_, 1);

  connect(&jobs_, &BackgroundJobs::WorkRunning, this, &TForm1::UpdateCommands);
  UpdateCommands();

  resize(kViewWidth + kScrollBarWidth, MainMenu1->sizeHint().height() + kViewHeight + kStatusBarHeight);
  if (const QScreen* where = screen())
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), where->availableGeometry()));
}

TForm1::~TForm1() = default;

QString TForm1::StatusText() const { return status_text_->text(); }

void TForm1::FormCreate(const std::string& argument) {
  if (argument.empty()) return;
  if (ShowFile(argument, kOpenFailed + QString::fromLocal8Bit(argument)))
    setWindowTitle(QString::fromLocal8Bit(NamePart(argument)));
}

void TForm1::N2Click() {
  const QString chosen = dialogs_.choose_file(this);
  if (chosen.isEmpty()) return;
  // A search still running stops; the file opens once it has.
  jobs_.Cancel();
  jobs_.WhenIdle([this, path = QFile::encodeName(chosen).toStdString()] { ShowFile(path, kOpenFailed); });
}

bool TForm1::ShowFile(const std::string& path, const QString& failure_text) {
  search_.Forget();
  wheel_delta_ = 0;
  const bool opened = model_.OpenViewFile(path, PaintBox1->height());
  column_shift_ = ColumnShift();
  UpdateCommands();
  SyncScrollBar();
  PaintBox1->repaint();
  if (!opened) {
    dialogs_.show_message(this, failure_text);
    status_text_->clear();
    return false;
  }
  ShowSizeLine();
  return true;
}

void TForm1::ShowSizeLine() {
  const std::string separator = QLocale().decimalPoint().toStdString();
  status_text_->setText(QString::fromStdString(SizeLine(model_.file_size(), separator)));
}

void TForm1::FollowSize() {
  if (model_.file_open()) ShowSizeLine();
  column_shift_ = ColumnShift();
  SyncScrollBar();
  PaintBox1->update();
}

void TForm1::NoteShortening() {
  const std::optional<Shortening> shortening = model_.TakeShortening();
  if (!shortening) return;
  FollowSize();
  dialogs_.show_info(this, QString::fromStdString(ShorteningText(*shortening)));
}

void TForm1::FormPaint(QPainter& painter) {
  ++paint_count_;
  painter.fillRect(PaintBox1->rect(), kViewColour);
  const std::vector<unsigned char> page = model_.ReadPage();
  // The page was read at the shortened size already; the rest of the window follows
  // once the paint is over.
  if (model_.shortening_noted()) QMetaObject::invokeMethod(this, &TForm1::NoteShortening, Qt::QueuedConnection);
  if (page.empty()) {
    ShowRowsToScreenReaders({});
    return;
  }

  painter.setFont(view_font_);
  painter.setPen(kTextColour);
  // Each text fills its own cell with the view's colour, so a wide glyph is cut where
  // the next cell begins.
  PageOptions options;
  options.column_shift = column_shift_;
  options.marked_first = model_.highlight().offset;
  options.marked_end = model_.highlight().offset + model_.highlight().length;
  const std::vector<PageCell> cells = PageCells(model_.file_size(), model_.top_row(), page, options);
  ShowRowsToScreenReaders(cells);
  for (const PageCell& cell : cells) {
    const QStaticText& text = CellText(cell);
    const QSizeF size = text.size();
    painter.fillRect(QRectF(QPointF(cell.x, cell.y), size), cell.marked ? kMarkColour : kViewColour);
    if (cell.marked) painter.setPen(kMarkTextColour);
    painter.drawStaticText(cell.x, cell.y, text);
    if (cell.marked) painter.setPen(kTextColour);
  }
}

// The rows on screen become the view's accessible text; the current one (that of the
// highlight where it is on screen, else the first) is also the scroll bar's description,
// which a screen reader reads as the focus moves through the file.
void TForm1::ShowRowsToScreenReaders(const std::vector<PageCell>& cells) {
  QStringList rows;
  for (const std::string& row : RowTexts(cells)) rows << QString::fromStdString(row);
  int current = rows.isEmpty() ? -1 : 0;
  const Highlight& highlight = model_.highlight();
  if (highlight.length > 0 && highlight.offset / kBytesPerRow >= model_.top_row() &&
      highlight.offset / kBytesPerRow - model_.top_row() < static_cast<uint64_t>(rows.size()))
    current = static_cast<int>(highlight.offset / kBytesPerRow - model_.top_row());
  PaintBox1->SetRows(rows, current);
  if (ScrollBar1->accessibleDescription() != PaintBox1->CurrentRowText())
    ScrollBar1->setAccessibleDescription(PaintBox1->CurrentRowText());
}

// Labels of files over 1 TiB have more digits than the fixed layout's label column holds: the byte
// columns move right by the widest digit for each digit more.
int TForm1::ColumnShift() const {
  const int extra_digits = LabelDigits(model_.file_size()) - kDesignLabelDigits;
  if (extra_digits <= 0) return 0;
  const QFontMetrics metrics(view_font_);
  int widest = 0;
  for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
    widest = std::max(widest, metrics.horizontalAdvance(digit));
  return extra_digits * widest;
}

const QStaticText& TForm1::CellText(const PageCell& cell) {
  QStaticText* text = &label_text_;
  if (cell.kind != PageCell::kLabel) text = &byte_texts_[cell.byte + (cell.kind == PageCell::kHex ? 256 : 0)];
  if (cell.kind == PageCell::kLabel || text->text().isEmpty()) {
    text->setText(QString::fromStdString(cell.text));
    text->setTextFormat(Qt::PlainText);
    text->prepare(QTransform(), view_font_);
  }
  return *text;
}

void TForm1::FormResize() {
  if (!model_.loaded()) return;
  model_.ApplyRowRule(PaintBox1->height());
  SyncScrollBar();
  PaintBox1->update();
}

void TForm1::SyncScrollBar() {
  const QSignalBlocker quiet(ScrollBar1);
  ScrollBar1->setRange(0, model_.scroll().maximum());
  ScrollBar1->setValue(model_.scroll().PositionOf(model_.top_row()));
}

void TForm1::MoveTopRow(uint64_t row) {
  const bool moved = model_.SetTopRow(row);
  SyncScrollBar();
  if (moved) PaintBox1->repaint();
}

void TForm1::MoveTopRowBy(int64_t rows) {
  const bool moved = model_.MoveBy(rows);
  SyncScrollBar();
  if (moved) PaintBox1->repaint();
}

// Positions the bar takes by itself: a drag of the thumb, a click that jumps.
void TForm1::ScrollBar1Change(int position) {
  if (position != model_.scroll().PositionOf(model_.top_row())) MoveTopRow(model_.scroll().RowAt(position));
}

// The bar's steps move by rows, not by positions, so that every row can be reached
// however many rows one position stands for.
void TForm1::ScrollBar1Action(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd: MoveTopRowBy(1); break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub: MoveTopRowBy(-1); break;
    case QAbstractSlider::SliderToMinimum: MoveTopRow(0); break;
    case QAbstractSlider::SliderToMaximum: MoveTopRow(model_.scroll().max_row()); break;
    default: break;
  }
}

bool TForm1::HandleKey(int key) {
  switch (key) {
    case Qt::Key_PageDown:
      MoveTopRowBy(model_.PageKeyStep());
      MoveTopRowBy(1);
      return true;
    case Qt::Key_PageUp:
      MoveTopRowBy(-model_.PageKeyStep());
      MoveTopRowBy(-1);
      return true;
    case Qt::Key_Down:
    case Qt::Key_Right: MoveTopRowBy(1); return true;
    case Qt::Key_Up:
    case Qt::Key_Left: MoveTopRowBy(-1); return true;
    case Qt::Key_Home: MoveTopRow(0); return true;
    case Qt::Key_End: MoveTopRow(model_.scroll().max_row()); return true;
    default: return false;
  }
}

void TForm1::UpdateCommands() {
  const bool can_search = model_.file_open() && !searching();
  for (QAction* command : {N4, N5, N6}) command->setEnabled(can_search);
}

void TForm1::N6Click() {
  if (!model_.file_open() || searching()) return;
  const std::optional<QString> text = dialogs_.ask_offset(this);
  if (!text) return;
  const std::optional<uint64_t> offset = ParseOffset(text->toStdString());
  if (!offset) {
    dialogs_.show_message(this, QStringLiteral("«%1» — не смещение. Введите десятичное число или шестнадцатеричное: "
                                               "0x1F0, $1F0, 1F0h.")
                                    .arg(*text));
    return;
  }
  if (!model_.GoToOffset(*offset)) {
    NoteShortening();
    const uint64_t size = model_.file_size();
    dialogs_.show_message(this, size == 0 ? QStringLiteral("Смещение %1 лежит за концом файла: файл пуст.").arg(*text)
                                          : QStringLiteral("Смещение %1 лежит за концом файла: последнее — %2 (%3).")
                                                .arg(*text)
                                                .arg(size - 1)
                                                .arg(Hex(size - 1)));
    return;
  }
  SyncScrollBar();
  PaintBox1->repaint();
}

void TForm1::N4Click() {
  if (!model_.file_open() || searching()) return;
  const SearchRequest& last = search_.last_request();
  const std::optional<FindRequest> request =
      dialogs_.ask_find(this, {QString::fromStdString(last.text), last.kind, last.ignore_case});
  if (!request) return;
  if (const std::optional<std::string> error =
          search_.Ask({request->text.toStdString(), request->kind, request->ignore_case})) {
    dialogs_.show_message(this, QString::fromStdString(*error));
    return;
  }
  RunSearch(search_.FromView());
}

void TForm1::N5Click() {
  if (!model_.file_open() || searching()) return;
  if (!search_.has_pattern()) return N4Click();
  RunSearch(search_.FromView());
}

void TForm1::RunSearch(std::unique_ptr<SearchPass> made) {
  if (!made) {
    dialogs_.show_message(this, QString::fromStdString(IoErrorFromErrno(errno).what()));
    return;
  }
  NoteShortening();  // a file cut before the search began
  const std::shared_ptr<SearchPass> pass = std::move(made);
  jobs_.Start({
      .work = [pass](JobControl&) { pass->Run(); },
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
          [this, pass](JobControl& control) {
            control.SetProgress(pass->progress.reached.load(), pass->size);
            return QString::fromStdString(search_.ProgressText(*pass));
          },
      .on_cancel = [pass] { pass->progress.cancel = true; },
  });
}

void TForm1::SearchEnded(const SearchPass& pass) {
  const SearchEnd end = search_.End(pass);
  const QString text = QString::fromStdString(end.text);
  switch (end.kind) {
    case SearchEnd::kNothing: return;
    case SearchEnd::kShowMatch:
      SyncScrollBar();
      PaintBox1->repaint();
      return;
    case SearchEnd::kAskWrap:
      if (dialogs_.ask_yes_no(this, text)) RunSearch(search_.Wrap());
      return;
    case SearchEnd::kInform: dialogs_.show_info(this, text); return;
    case SearchEnd::kFail:
      FollowSize();  // the file's end came before its size
      dialogs_.show_message(this, text);
      return;
  }
}

void TForm1::FormMouseWheel(QWheelEvent* event) {
  // One row per step of 120 units; smaller movements add up to a step.
  wheel_delta_ += event->angleDelta().y();
  while (wheel_delta_ >= kWheelStep) {
    wheel_delta_ -= kWheelStep;
    MoveTopRowBy(-1);
  }
  while (wheel_delta_ <= -kWheelStep) {
    wheel_delta_ += kWheelStep;
    MoveTopRowBy(1);
  }
  event->accept();
}

// The window sees keys before the scroll bar does, and the wheel over the view and
// over the bar alike.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBar1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) return HandleKey(key->key());
  }
  if ((watched == ScrollBar1 || watched == PaintBox1) && event->type() == QEvent::Wheel) {
    FormMouseWheel(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(event->key())) QMainWindow::keyPressEvent(event);
}

void TForm1::wheelEvent(QWheelEvent* event) { FormMouseWheel(event); }

}  // namespace kit::hexview
