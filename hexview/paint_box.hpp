#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>

class QPainter;

namespace kit::hexview {

// A plain drawing area that hands its paint and resize events to its owner. For screen
// readers it holds the rows it shows as text: its accessible text is those rows, one a
// line, with the caret at the start of the current row, and its value is that row.
class PaintBox : public QWidget {
 public:
  explicit PaintBox(QWidget* parent = nullptr);

  std::function<void(QPainter&)> on_paint;
  std::function<void()> on_resize;

  // The rows shown and the current one (-1 for none); screen readers are told of a change.
  void SetRows(const QStringList& rows, int current);
  const QStringList& rows() const { return rows_; }
  int current_row() const { return current_; }
  QString CurrentRowText() const { return current_ >= 0 && current_ < rows_.size() ? rows_[current_] : QString(); }
  // Where the current row begins in the accessible text.
  int CurrentRowStart() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStringList rows_;
  int current_ = -1;
};

}  // namespace kit::hexview
