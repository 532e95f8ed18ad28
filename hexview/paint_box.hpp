#pragma once
#include <QWidget>
#include <functional>

class QPainter;

namespace kit::hexview {

// A plain drawing area that hands its paint and resize events to its owner.
class PaintBox : public QWidget {
 public:
  explicit PaintBox(QWidget* parent = nullptr);

  std::function<void(QPainter&)> on_paint;
  std::function<void()> on_resize;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace kit::hexview
