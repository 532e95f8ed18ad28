#include "form1.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <new>

#include "fit_row_model.hpp"
#include "fitcalc/fit_items.hpp"
#include "platform/error_text.hpp"
#include "platform/memory_size.hpp"
#include "platform/str_to_int.hpp"

namespace {

constexpr auto kSliceTime = std::chrono::milliseconds(30);
constexpr int kProgressDelayMs = 500;
// Sorts of fewer rows take a few milliseconds and run at once.
constexpr size_t kBackgroundSortRows = 100'000;
constexpr uint64_t kStepsPerCheck = 4096;
// The table's row header keeps a size entry for every row.
constexpr size_t kViewBytesPerRow = 8;

// Rows a search may find: their memory stays within half of the physical memory, so a search left
// running stops with its rows instead of exhausting the machine.
size_t RowLimit(size_t item_count) {
  const uint64_t memory = kit::PhysicalMemoryBytes();
  if (memory == 0) return INT_MAX;
  const size_t half = static_cast<size_t>(memory / 2);
  return std::min<size_t>(INT_MAX, half / (fitcalc::FitRows::PeakBytesPerRow(item_count) + kViewBytesPerRow));
}

QString Count(size_t count) { return QLocale().toString(static_cast<qulonglong>(count)); }

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      Panel1(Named(new QWidget(this), "Panel1")),
      Edit1(Named(new QLineEdit(QStringLiteral("4500"), Panel1), "Edit1")),
      Memo1(Named(new QPlainTextEdit(Panel1), "Memo1")),
      Button1(Named(new QPushButton(QStringLiteral("Посчитать"), Panel1), "Button1")),
      ListView1(Named(new QTableView(this), "ListView1")),
      model_(new FitRowModel(this)),
      slice_timer_(new QTimer(this)),
      progress_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  resize(469, 366);

  Memo1->setPlainText(QStringLiteral("100 диск1\n500 диск2\n4100 диск3\n0"));
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setMinimumSize(152, 100);

  Panel1->setFixedWidth(153);
  auto* panel_layout = new QVBoxLayout(Panel1);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  panel_layout->addWidget(Edit1);
  panel_layout->addWidget(Memo1, 1);
  panel_layout->addWidget(Button1);

  // A table without grid and row headers, with rows of one fixed height: it keeps nothing per row
  // beyond the row header's size entry, so millions of rows stay cheap.
  ListView1->setModel(model_);
  ListView1->setShowGrid(false);
  ListView1->setWordWrap(false);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->verticalHeader()->hide();
  ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  ListView1->horizontalHeader()->setSectionsClickable(true);
  ListView1->horizontalHeader()->setHighlightSections(false);
  ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ListView1->horizontalHeader()->resizeSection(0, 100);
  ListView1->horizontalHeader()->resizeSection(1, 200);
  ListView1->horizontalHeader()->setStretchLastSection(true);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(ListView1, 1);

  // Boxes carry the program's title, as the window's own title is just "Form1".
  ShowError = [this](const QString& message) {
    QMessageBox::critical(this, QCoreApplication::applicationName(), message);
  };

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
  ShowError(QString::fromStdString(kit::ErrorBoxText(message.toStdString())));
}

void TForm1::Button1Click() {
  if (Busy()) return;
  model_->Clear();
  ListView1->horizontalHeader()->setSortIndicatorShown(false);
  try {
    const int32_t capacity = kit::StrToInt(Edit1->text().toStdString());
    std::vector<int32_t> sizes = fitcalc::ReadItems(Memo1->toPlainText().toStdString());
    if (sizes.empty()) return;
    model_->Clear(sizes, RowLimit(sizes.size()));
    search_ = std::make_unique<fitcalc::FitSearch>(std::move(sizes), capacity);
  } catch (const std::bad_alloc&) {
    Fail(QStringLiteral("Out of memory"));
    return;
  } catch (const std::exception& e) {
    Fail(QString::fromStdString(e.what()));
    return;
  }
  BeginWork();
  SearchSlice();
}

void TForm1::SearchSlice() {
  const auto slice_end = std::chrono::steady_clock::now() + kSliceTime;
  bool over = false;
  try {
    do {
      over = search_->Run(model_->rows(), kStepsPerCheck);
    } while (!over && std::chrono::steady_clock::now() < slice_end);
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
  model_->ShowNewRows();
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
  const fitcalc::SortRequest request = sort_.Click(column);
  ListView1->horizontalHeader()->setSortIndicator(column,
                                                  request.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  ListView1->horizontalHeader()->setSortIndicatorShown(true);
  const fitcalc::FitRows& rows = model_->rows();
  if (rows.size() < kBackgroundSortRows) {
    model_->SetOrder(rows.SortedOrder(request.column, request.descending));
    return;
  }
  // The list keeps reading the rows while they are sorted; nothing changes them until EndSort.
  BeginWork();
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
