#include "hexview/form1.hpp"

#include <QApplication>
#include <QElapsedTimer>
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
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>

#include "hexview/byte_matcher.hpp"
#include "hexview/fd_source.hpp"
#include "hexview/file_search.hpp"
#include "hexview/int_to_base_str.hpp"
#include "hexview/page_cells.hpp"
#include "hexview/paint_box.hpp"
#include "hexview/size_line.hpp"
#include "platform/error_text.hpp"
#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"
#include "platform/unique_fd.hpp"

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
constexpr int kProgressDelayMs = 500;
constexpr int kProgressSteps = 1000;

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

// One search on its own thread over its own descriptor of the file.
struct TForm1::SearchRun {
  SearchProgress progress;
  std::thread thread;
  UniqueFd fd;  // closed after the thread has ended
  unsigned generation = 0;
  uint64_t start = 0;
  bool wrapped = false;
  QElapsedTimer clock;

  ~SearchRun() {
    progress.cancel = true;
    if (thread.joinable()) thread.join();
  }
};

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), dialogs_(DesktopDialogs()), view_font_(ViewFont()) {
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

  search_timer_ = new QTimer(this);
  search_timer_->setInterval(100);
  connect(search_timer_, &QTimer::timeout, this, &TForm1::SearchTick);
  UpdateCommands();

  resize(kViewWidth + kScrollBarWidth, MainMenu1->sizeHint().height() + kViewHeight + kStatusBarHeight);
  if (const QScreen* where = screen())
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), where->availableGeometry()));
}

TForm1::~TForm1() { StopSearch(); }

QString TForm1::StatusText() const { return status_text_->text(); }

void TForm1::FormCreate(const std::string& argument) {
  if (argument.empty()) return;
  if (OpenViewFile(argument, kOpenFailed + QString::fromLocal8Bit(argument)))
    setWindowTitle(QString::fromLocal8Bit(NamePart(argument)));
}

void TForm1::N2Click() {
  const QString chosen = dialogs_.choose_file(this);
  if (!chosen.isEmpty()) OpenViewFile(QFile::encodeName(chosen).toStdString(), kOpenFailed);
}

bool TForm1::OpenViewFile(const std::string& path, const QString& failure_text) {
  StopSearch();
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

void TForm1::FormPaint(QPainter& painter) {
  ++paint_count_;
  painter.fillRect(PaintBox1->rect(), kViewColour);
  const std::vector<unsigned char> page = model_.ReadPage();
  if (page.empty()) return;

  painter.setFont(view_font_);
  painter.setPen(kTextColour);
  // Each text fills its own cell with the view's colour, so a wide glyph is cut where
  // the next cell begins.
  PageOptions options;
  options.column_shift = column_shift_;
  options.marked_first = model_.highlight().offset;
  options.marked_end = model_.highlight().offset + model_.highlight().length;
  for (const PageCell& cell : PageCells(model_.file_size(), model_.top_row(), page, options)) {
    const QStaticText& text = CellText(cell);
    const QSizeF size = text.size();
    painter.fillRect(QRectF(QPointF(cell.x, cell.y), size), cell.marked ? kMarkColour : kViewColour);
    if (cell.marked) painter.setPen(kMarkTextColour);
    painter.drawStaticText(cell.x, cell.y, text);
    if (cell.marked) painter.setPen(kTextColour);
  }
}

// Labels of files over 1 TiB have more digits than the design's column holds: the byte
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
  const std::optional<FindRequest> request = dialogs_.ask_find(this, last_find_.value_or(FindRequest{}));
  if (!request) return;
  const PatternParse parse = ParsePattern(request->text.toStdString(), request->kind, request->ignore_case);
  if (!parse.pattern) {
    dialogs_.show_message(this, QString::fromStdString(parse.error));
    return;
  }
  last_find_ = request;
  matcher_ = std::make_shared<ByteMatcher>(*parse.pattern);
  const uint64_t start = model_.SearchStart();
  StartSearch(start, UINT64_MAX, start);
}

void TForm1::N5Click() {
  if (!model_.file_open() || searching()) return;
  if (!matcher_) return N4Click();
  const uint64_t start = model_.SearchStart();
  StartSearch(start, UINT64_MAX, start);
}

void TForm1::StartSearch(uint64_t first, uint64_t last, uint64_t start) {
  auto run = std::make_unique<SearchRun>();
  run->fd.reset(model_.DuplicateFile());
  if (!run->fd) {
    dialogs_.show_message(this, QString::fromStdString(IoErrorFromErrno(errno).what()));
    return;
  }
  run->generation = ++search_generation_;
  run->start = start;
  run->wrapped = last != UINT64_MAX;
  run->clock.start();
  search_ = std::move(run);
  UpdateCommands();

  SearchRun* job = search_.get();
  const uint64_t size = model_.file_size();
  try {
    job->thread = std::thread([this, job, size, first, last, matcher = matcher_] {
      FdSource source(job->fd.get());
      const SearchOutcome outcome = SearchFile(source, size, *matcher, first, last, job->progress);
      const unsigned generation = job->generation;
      QMetaObject::invokeMethod(
          this, [this, generation, outcome] { SearchEnded(generation, outcome); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // No thread to be had (a tight address-space limit).
    SearchEnded(job->generation, {SearchOutcome::kOutOfMemory, first, 0});
    return;
  }
  search_timer_->start();
}

// Shows progress once a search has run for half a second, with a Cancel button; the
// window goes on repainting and scrolling meanwhile.
void TForm1::SearchTick() {
  if (!search_ || search_->progress.cancel.load()) return;
  const uint64_t size = model_.file_size();
  if (search_progress_ == nullptr) {
    search_progress_ = new QProgressDialog(this);
    search_progress_->setWindowTitle(kCaption);
    search_progress_->setCancelButtonText(QStringLiteral("Отмена"));
    search_progress_->setRange(0, kProgressSteps);
    search_progress_->setAutoReset(false);
    search_progress_->setAutoClose(false);
    search_progress_->setMinimumDuration(INT_MAX);
    // Not modal: the window stays usable, and setValue() runs no event loop of its own.
    search_progress_->setWindowModality(Qt::NonModal);
    connect(search_progress_, &QProgressDialog::canceled, this, [this] {
      if (search_) search_->progress.cancel = true;
    });
    search_progress_->reset();
  }
  if (search_progress_->isHidden()) {
    if (search_->clock.elapsed() < kProgressDelayMs) return;
    search_progress_->setValue(0);
    search_progress_->show();
    search_progress_->activateWindow();  // Escape and the keyboard reach Cancel
  }
  const uint64_t reached = search_->progress.reached.load();
  search_progress_->setLabelText(QStringLiteral("Поиск «%1»: %2 из %3").arg(last_find_->text, Hex(reached), Hex(size)));
  search_progress_->setValue(
      size > 0 ? static_cast<int>(static_cast<unsigned __int128>(reached) * kProgressSteps / size) : 0);
}

void TForm1::StopSearch() {
  search_timer_->stop();
  if (search_progress_ != nullptr) search_progress_->hide();
  search_.reset();
  UpdateCommands();
}

void TForm1::SearchEnded(unsigned generation, const SearchOutcome& outcome) {
  if (!search_ || search_->generation != generation) return;
  const uint64_t start = search_->start;
  const bool wrapped = search_->wrapped;
  StopSearch();
  const QString pattern = last_find_->text;
  switch (outcome.kind) {
    case SearchOutcome::kFound:
      model_.ShowMatch(outcome.offset, matcher_->length());
      SyncScrollBar();
      PaintBox1->repaint();
      return;
    case SearchOutcome::kNotFound:
      if (!wrapped && start > 0) {
        if (dialogs_.ask_yes_no(
                this, QStringLiteral("«%1» не найдено до конца файла. Продолжить поиск с начала?").arg(pattern)))
          StartSearch(0, start, start);
        return;
      }
      dialogs_.show_info(this, QStringLiteral("«%1» не найдено.").arg(pattern));
      return;
    case SearchOutcome::kCancelled: return;
    case SearchOutcome::kReadError:
      dialogs_.show_message(
          this, QStringLiteral("Ошибка чтения по смещению %1 (%2): поиск остановлен.")
                    .arg(Hex(outcome.offset), QString::fromStdString(IoErrorFromErrno(outcome.error).what())));
      return;
    case SearchOutcome::kOutOfMemory:
      dialogs_.show_message(this, QString::fromStdString(ErrorBoxText("Out of memory")));
      return;
    case SearchOutcome::kShrunk:
      dialogs_.show_message(this, QStringLiteral("Файл стал короче во время поиска: поиск остановлен на смещении %1.")
                                      .arg(Hex(outcome.offset)));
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
