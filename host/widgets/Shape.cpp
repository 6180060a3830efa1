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
    p.setPen(ToQColor(m_borderColor));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

Line::Line(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Line::setEnds(QPoint from, QPoint to) {
  // A rectangle from two points holds both of them: one pixel thick.
  setGeometry(QRect(from, to).normalized());
}

void Line::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(vbWindowText));
}

}  // namespace host
