#pragma once
#include <QFont>
#include <QStaticText>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QScrollBar;

namespace kit::hexview {

class ViewModel;
struct PageCell;

// The view of the file's bytes over a `ViewModel`: sixteen bytes to a row, each row's offset
// at its left, the highlight marked in both columns. It draws what the model holds, and turns
// the wheel, the keys and the scroll bar beside it into moves of the model's first row, the bar
// following every move.
//
// For screen readers it holds the rows it shows as text: its accessible text is those rows, one
// a line, with the caret at the start of the current row, and its value is that row; the current
// row is also the bar's description.
class ByteView : public QWidget {
  Q_OBJECT

 public:
  // `bar` stands beside the view; the view sets its range and steps and sees its keys first.
  ByteView(ViewModel& model, QScrollBar* bar, QWidget* parent = nullptr);

  // Opens `path` into the model at this view's height and shows it from its top; false when
  // it could not be opened (the view is then empty).
  bool Open(const std::string& path);
  // The model's size changed: the byte columns, the scroll range and the rows follow.
  void FollowSize();
  // The model moved its first row or its highlight (a go-to, a match): the bar and the rows follow.
  void ShowMove();

  // The keys: the page keys' preview step, then the steps the scroll bar itself takes. False
  // for a key that is none of them.
  bool HandleKey(int key);
  // One row per wheel step of 120 units; smaller movements add up to a step.
  void TakeWheel(QWheelEvent* event);

  int paint_count() const { return paint_count_; }

  // The rows shown and the current one (-1 for none).
  const QStringList& rows() const { return rows_; }
  int current_row() const { return current_; }
  QString CurrentRowText() const { return current_ >= 0 && current_ < rows_.size() ? rows_[current_] : QString(); }
  // Where the current row begins in the accessible text.
  int CurrentRowStart() const;

 signals:
  // A paint found the file shorter than the model's size; the model has followed, and the
  // rest of the window may now (the signal comes after the paint).
  void ShorteningNoted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  const QStaticText& CellText(const PageCell& cell);
  // The rows on screen as text, for screen readers, who are told of a change.
  void ShowRowsToScreenReaders(const std::vector<PageCell>& cells);
  void SetRows(const QStringList& rows, int current);
  int ColumnShift() const;
  void BarChanged(int position);
  void BarAction(int action);
  void MoveTopRow(uint64_t row);
  void MoveTopRowBy(int64_t rows);
  void SyncScrollBar();

  ViewModel& model_;
  QScrollBar* bar_;
  int wheel_delta_ = 0;
  int paint_count_ = 0;
  int column_shift_ = 0;  // pixels the byte columns stand right of where the fixed layout puts them
  QFont font_;
  // Laid-out texts of the 256 characters and the 256 hexadecimal values, made once.
  std::array<QStaticText, 512> byte_texts_;
  QStaticText label_text_;
  QStringList rows_;
  int current_ = -1;
};

}  // namespace kit::hexview
