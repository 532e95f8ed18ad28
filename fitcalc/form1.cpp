#include "fitcalc/form1.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <climits>
#include <new>
#include <system_error>

#include "fitcalc/fit_items.hpp"
#include "fitcalc/fit_list_view.hpp"
#include "fitcalc/fit_row_model.hpp"
#include "fitcalc/memory_ceiling.hpp"
#include "platform/error_text.hpp"
#include "platform/str_to_int.hpp"

namespace kit::fitcalc {
namespace {

constexpr auto kSliceTime = std::chrono::milliseconds(30);
constexpr int kProgressDelayMs = 500;
// Sorts of fewer rows take a few milliseconds and run at once.
constexpr size_t kBackgroundSortRows = 100'000;
constexpr uint64_t kStepsPerCheck = 4096;

// Rows a search may find: their memory stays within what the machine, the address-space limit and
// the cgroup limits leave, so a search left running stops with its rows instead of failing.
size_t RowLimit(size_t item_count) {
  const uint64_t ceiling = SearchMemoryCeiling(CurrentMemoryLimits());
  return static_cast<size_t>(std::min<uint64_t>(INT_MAX, ceiling / FitRows::PeakBytesPerRow(item_count)));
}

// The memo's text with its lines as typed: the plain text would turn no-break spaces into blanks,
// which would then separate a size from a name.
std::string MemoText(const QPlainTextEdit* memo) {
  QString text = memo->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
  return text.toStdString();
}

QString Count(size_t count) { return QLocale().toString(static_cast<qulonglong>(count)); }

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

TForm1::Dialogs DesktopDialogs() {
  return {
      // Boxes carry the program's title, as the window's own title is just "Form1".
      [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QCoreApplication::applicationName(), message);
      },
  };
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      Panel1(Named(new QWidget(this), "Panel1")),
      Edit1(Named(new QLineEdit(QStringLiteral("4500"), Panel1), "Edit1")),
      Memo1(Named(new QPlainTextEdit(Panel1), "Memo1")),
      Button1(Named(new QPushButton(QStringLiteral("Посчитать"), Panel1), "Button1")),
      ListView1(Named(new FitListView(this), "ListView1")),
      dialogs_(DesktopDialogs()),
      model_(new FitRowModel(this)),
      slice_timer_(new QTimer(this)),
      progress_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  resize(469, 366);

  Memo1->setPlainText(QStringLiteral("100 диск1\n500 диск2\n4100 диск3\n0"));
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setFixedSize(152, 250);
  // Tab goes on to the button, as in a one-line field; a tab typed into a line is no separator anyway.
  Memo1->setTabChangesFocus(true);

  Panel1->setFixedWidth(153);
  auto* panel_layout = new QVBoxLayout(Panel1);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  panel_layout->addWidget(Edit1);
  panel_layout->addWidget(Memo1, 0, Qt::AlignLeft);
  panel_layout->addWidget(Button1);
  panel_layout->addStretch(1);

  ListView1->setModel(model_);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ListView1->horizontalHeader()->resizeSection(0, 100);
  ListView1->horizontalHeader()->resizeSection(1, 200);
  ListView1->horizontalHeader()->setStretchLastSection(true);

  // The fields have no labels on screen; screen readers read these names.
  Edit1->setAccessibleName(QStringLiteral("Вместимость"));
  Memo1->setAccessibleName(QStringLiteral("Элементы"));
  Memo1->setAccessibleDescription(QStringLiteral("Размер и имя элемента, по одному в строке"));
  ListView1->setAccessibleName(QStringLiteral("Сочетания"));

  // A header click has no key; the list's context menu and these shortcuts sort as the clicks do.
  ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  const QString sort_by[] = {QStringLiteral("Остаток"), QStringLiteral("Размеры элементов")};
  for (int column = 0; column < 2; ++column) {
    auto* action = new QAction(QStringLiteral("Сортировать по столбцу «%1»").arg(sort_by[column]), ListView1);
    action->setObjectName(QStringLiteral("SortBy%1").arg(column));
    action->setShortcut(QKeySequence(Qt::CTRL | (column == 0 ? Qt::Key_1 : Qt::Key_2)));
    connect(action, &QAction::triggered, this, [this, column] { ListView1ColumnClick(column); });
    ListView1->addAction(action);
  }

  setCentralWidget(new QWidget(this));
  auto* layout = new QHBoxLayout(centralWidget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(ListView1, 1);
  setTabOrder(Edit1, Memo1);
  setTabOrder(Memo1, Button1);
  setTabOrder(Button1, ListView1);

  slice_timer_->setSingleShot(true);
  connect(slice_timer_, &QTimer::timeout, this, &TForm1::SearchSlice);
  progress_timer_->setSingleShot(true);
  connect(progress_timer_, &QTimer::timeout, this, &TForm1::ShowProgress);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Button1Click);
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, &TForm1::ListView1ColumnClick);
}

TForm1::~TForm1() {
  if (sort_thread_.joinable()) sort_thread_.join();
}

void TForm1::Fail(const QString& message) {
  dialogs_.show_error(this, QString::fromStdString(ErrorBoxText(message.toStdString())));
}

void TForm1::Button1Click() {
  if (Busy()) return;
  model_->Clear();
  ListView1->horizontalHeader()->setSortIndicatorShown(false);
  try {
    const int32_t capacity = kit::StrToInt(Edit1->text().toStdString());
    std::vector<int32_t> sizes = ReadItems(MemoText(Memo1));
    if (sizes.empty()) return;
    model_->Clear(sizes, RowLimit(sizes.size()));
    search_ = std::make_unique<FitSearch>(std::move(sizes), capacity);
  } catch (const std::bad_alloc&) {
    Fail(QStringLiteral("Out of memory"));
    return;
  } catch (const std::exception& e) {
    Fail(QString::fromStdString(e.what()));
    return;
  }
  // A search that ends within its first slice leaves the button enabled, and the focus on it.
  SearchSlice();
  if (search_) BeginWork();
}

void TForm1::SearchSlice() {
  const auto slice_end = std::chrono::steady_clock::now() + kSliceTime;
  bool over = false;
  try {
    do {
      over = search_->Run(model_->rows(), kStepsPerCheck);
    } while (!over && std::chrono::steady_clock::now() < slice_end);
    if (!over) model_->ShowNewRows();
  } catch (const std::bad_alloc&) {
    EndSearch();
    Fail(QStringLiteral("Out of memory"));
    return;
  }
  if (over) {
    const bool stopped_full = search_->stopped_full();
    EndSearch();
    if (stopped_full) {
      Fail(QStringLiteral("Найдено строк: %1. Больше в памяти не поместится: поиск остановлен")
               .arg(Count(model_->rows().size())));
    }
    return;
  }
  if (progress_) progress_->setLabelText(SearchProgressText());
  slice_timer_->start(0);
}

QString TForm1::SearchProgressText() const {
  return QStringLiteral("Поиск сочетаний…\nНайдено строк: %1").arg(Count(model_->rows().size()));
}

void TForm1::CancelSearch() {
  if (search_) EndSearch();
}

void TForm1::EndSearch() {
  search_.reset();
  slice_timer_->stop();
  model_->ShowNewRows();
  EndWork();
}

void TForm1::ListView1ColumnClick(int column) {
  if (Busy()) return;
  const SortRequest request = sort_.Click(column);
  ListView1->horizontalHeader()->setSortIndicator(column,
                                                  request.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  ListView1->horizontalHeader()->setSortIndicatorShown(true);
  const FitRows& rows = model_->rows();
  if (rows.size() < kBackgroundSortRows) {
    model_->SetOrder(rows.SortedOrder(request.column, request.descending));
    return;
  }
  // The list keeps reading the rows while they are sorted; nothing changes them until EndSort.
  BeginWork();
  try {
    sort_thread_ = std::thread([this, &rows, request] {
      auto order = std::make_shared<std::vector<uint32_t>>();
      bool out_of_memory = false;
      try {
        *order = rows.SortedOrder(request.column, request.descending);
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
      QMetaObject::invokeMethod(
          this, [this, order, out_of_memory] { EndSort(std::move(*order), out_of_memory); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // No thread to be had (a tight address-space limit): the rows stay in their order.
    EndWork();
    Fail(QStringLiteral("Out of memory"));
  }
}

void TForm1::EndSort(std::vector<uint32_t> order, bool out_of_memory) {
  sort_thread_.join();
  if (!out_of_memory) model_->SetOrder(std::move(order));
  EndWork();
  if (out_of_memory) Fail(QStringLiteral("Out of memory"));
}

void TForm1::BeginWork() {
  Button1->setEnabled(false);
  ListView1->horizontalHeader()->setSectionsClickable(false);
  setCursor(Qt::BusyCursor);
  progress_timer_->start(kProgressDelayMs);
}

void TForm1::EndWork() {
  progress_timer_->stop();
  if (progress_) {
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  Button1->setEnabled(true);
  ListView1->horizontalHeader()->setSectionsClickable(true);
  unsetCursor();
}

void TForm1::ShowProgress() {
  progress_ = new QProgressDialog(this);
  progress_->setObjectName(QStringLiteral("WorkProgress"));
  progress_->setWindowTitle(QCoreApplication::applicationName());
  progress_->setRange(0, 0);
  progress_->setMinimumDuration(0);
  progress_->setAutoReset(false);
  progress_->setAutoClose(false);
  progress_->setWindowModality(Qt::WindowModal);
  if (search_) {
    progress_->setLabelText(SearchProgressText());
    progress_->setCancelButtonText(QStringLiteral("Отмена"));
    connect(progress_, &QProgressDialog::canceled, this, &TForm1::CancelSearch);
  } else {
    progress_->setLabelText(QStringLiteral("Сортировка…"));
    progress_->setCancelButton(nullptr);
  }
  progress_->show();
}

}  // namespace kit::fitcalc
