#include "hexview/paint_box.hpp"

#include <QPainter>

namespace kit::hexview {

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void PaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (on_paint) on_paint(painter);
}

void PaintBox::resizeEvent(QResizeEvent*) {
  if (on_resize) on_resize();
}

}  // namespace kit::hexview
