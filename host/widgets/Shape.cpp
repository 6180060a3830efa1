#include "Shape.h"

#include <QPainter>

namespace host {

Shape::Shape(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);  // shapes take no input
}

void Shape::setFillColor(Color color) {
  m_fillColor = color;
  update();
}

void Shape::setBorderColor(Color color) {
  m_borderColor = color;
  update();
}

void Shape::setFilled(bool on) {
  m_filled = on;
  update();
}

void Shape::setBordered(bool on) {
  m_bordered = on;
  update();
}

void Shape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (m_filled)
    p.fillRect(rect(), ToQColor(m_fillColor));
  if (m_bordered) {
    // Four filled strips rather than a pen: at a fractional scale (150 %)
    // a shape can sit half a device pixel off the grid, and a 1-pixel pen
    // on its top and left edge then lands just outside the shape's clip,
    // so the frame lost two sides. A strip one pixel wide always keeps a
    // device pixel inside.
    const QColor colour = ToQColor(m_borderColor);
    const int w = width(), h = height();
    p.fillRect(QRect(0, 0, w, 1), colour);
    p.fillRect(QRect(0, h - 1, w, 1), colour);
    p.fillRect(QRect(0, 0, 1, h), colour);
    p.fillRect(QRect(w - 1, 0, 1, h), colour);
  }
}

Line::Line(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void Line::setEnds(QPoint from, QPoint to) {
  // A rectangle from two points holds both of them: one pixel thick.
  setGeometry(QRect(from, to).normalized());
}

void Line::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(vbWindowText));
}

}  // namespace host
