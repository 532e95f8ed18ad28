#include "fitcalc/form1.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <new>
#include <optional>

#include "fitcalc/fit_items.hpp"
#include "fitcalc/fit_list_view.hpp"
#include "fitcalc/fit_row_model.hpp"
#include "platform/error_text.hpp"
#include "platform/str_to_int.hpp"

namespace kit::fitcalc {
namespace {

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
      jobs_(*this, {.title = QCoreApplication::applicationName()}) {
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

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Button1Click);
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, &TForm1::ListView1ColumnClick);
}

TForm1::~TForm1() = default;

void TForm1::Fail(const QString& message) {
  dialogs_.show_error(this, QString::fromStdString(ErrorBoxText(message.toStdString())));
}

void TForm1::Button1Click() {
  if (Busy()) return;
  model_->Clear();
  ListView1->horizontalHeader()->setSortIndicatorShown(false);
  std::shared_ptr<FitSearch> search;
  bool over = false;
  try {
    const int32_t capacity = kit::StrToInt(Edit1->text().toStdString());
    std::vector<int32_t> sizes = ReadItems(MemoText(Memo1));
    if (sizes.empty()) return;
    model_->Clear(sizes, CurrentRowLimit(sizes.size()));
    search = std::make_shared<FitSearch>(std::move(sizes), capacity);
    // A search that is over within its first steps (most are) ends at once, leaving the button
    // enabled and the focus on it.
    over = search->Run(model_->rows(), kStepsPerCheck);
  } catch (const std::bad_alloc&) {
    model_->ShowNewRows();
    Fail(QStringLiteral("Out of memory"));
    return;
  } catch (const std::exception& e) {
    Fail(QString::fromStdString(e.what()));
    return;
  }
  model_->ShowNewRows();
  if (over) {
    EndSearch(search->stopped_full());
    return;
  }
  BeginWork();
  StartSlice(std::move(search));
}

void TForm1::StartSlice(std::shared_ptr<FitSearch> search) {
  std::shared_ptr<SearchSlice> slice;
  try {
    slice = std::make_shared<SearchSlice>(SearchSlice{std::move(search), model_->rows().EmptyForTheRest()});
  } catch (const std::bad_alloc&) {
    EndSearch(false);
    Fail(QStringLiteral("Out of memory"));
    return;
  }
  const size_t found_before = model_->rows().size();
  jobs_.Start({
      .work =
          [slice, found_before](JobProgress& control) {
            slice->Run([&control] { return control.Cancelled(); },
                       [&control, found_before](size_t found) { control.SetProgress(found_before + found); });
          },
      .done = [this, slice](const JobOutcome& outcome) { SliceEnded(slice, outcome); },
      // Each slice is a job of its own, whose count starts at 0: the dialog, asked as the slice
      // starts, shows the rows found before it until the slice has counted more.
      .describe =
          [found_before](JobProgress& control) {
            return QStringLiteral("Поиск сочетаний…\nНайдено строк: %1")
                .arg(Count(std::max<uint64_t>(found_before, control.done.load())));
          },
  });
}

// The slice's rows join the list, also those of a slice that failed or was cancelled.
void TForm1::SliceEnded(const std::shared_ptr<SearchSlice>& slice, const JobOutcome& outcome) {
  bool joined = true;
  try {
    model_->rows().Append(slice->found);
  } catch (const std::bad_alloc&) {
    joined = false;
  }
  slice->found = FitRows();
  model_->ShowNewRows();
  if (outcome.kind == JobOutcome::kFailed || !joined) {
    EndSearch(false);
    Fail(QString::fromStdString(outcome.kind == JobOutcome::kFailed ? outcome.message : "Out of memory"));
    return;
  }
  if (slice->over || outcome.kind == JobOutcome::kCancelled) {
    EndSearch(slice->over && slice->search->stopped_full());
    return;
  }
  StartSlice(slice->search);
}

void TForm1::CancelWork() { jobs_.Cancel(); }

void TForm1::EndSearch(bool stopped_full) {
  EndWork();
  if (stopped_full) {
    Fail(QStringLiteral("Найдено строк: %1. Больше в памяти не поместится: поиск остановлен")
             .arg(Count(model_->rows().size())));
  }
}

void TForm1::ListView1ColumnClick(int column) {
  if (Busy()) return;
  QHeaderView* header = ListView1->horizontalHeader();
  const SortRequest request = sort_.Click(column, {header->isSortIndicatorShown(), header->sortIndicatorSection(),
                                                   header->sortIndicatorOrder() == Qt::DescendingOrder});
  header->setSortIndicator(column, request.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  header->setSortIndicatorShown(true);
  const FitRows& rows = model_->rows();
  if (!ListSort::InBackground(rows.size())) {
    model_->SetOrder(rows.SortedOrder(request.column, request.descending));
    return;
  }
  // The list keeps reading the rows while they are sorted; nothing changes them until the sort ends.
  BeginWork();
  auto order = std::make_shared<std::vector<uint32_t>>();
  jobs_.Start({
      // Cancel and closing the window stop the sort itself, not just the wait for it.
      .work =
          [&rows, request, order](JobProgress& control) {
            *order = rows.SortedOrder(request.column, request.descending, [&control] { return control.Cancelled(); });
          },
      .done =
          [=, this](const JobOutcome& outcome) {
            EndWork();
            // A sort that did not finish leaves the rows in their order, and the header and the
            // next click say so.
            if (const std::optional<SortIndicator> shown = sort_.Ended(outcome.kind == JobOutcome::kDone)) {
              header->setSortIndicator(shown->column, shown->descending ? Qt::DescendingOrder : Qt::AscendingOrder);
              header->setSortIndicatorShown(shown->shown);
              if (outcome.kind == JobOutcome::kFailed) Fail(QString::fromStdString(outcome.message));
              return;
            }
            model_->SetOrder(std::move(*order));
          },
      .describe = [](JobProgress&) { return QStringLiteral("Сортировка…"); },
  });
}

void TForm1::BeginWork() {
  Button1->setEnabled(false);
  ListView1->horizontalHeader()->setSectionsClickable(false);
  setCursor(Qt::BusyCursor);
}

void TForm1::EndWork() {
  Button1->setEnabled(true);
  ListView1->horizontalHeader()->setSectionsClickable(true);
  unsetCursor();
}

}  // namespace kit::fitcalc
