// The host's lightweight drawing controls: a rectangle shape with a solid
// fill and an optional border, and a straight line.
#pragma once

#include <QWidget>

#include "host/gui/Colors.h"

namespace host {

class Shape : public QWidget {
  Q_OBJECT
 public:
  explicit Shape(QWidget* parent = nullptr);

  Color FillColor() const { return m_fillColor; }
  void setFillColor(Color color);
  Color BorderColor() const { return m_borderColor; }
  void setBorderColor(Color color);
  bool Filled() const { return m_filled; }  // solid fill, else transparent inside
  void setFilled(bool on);
  bool Bordered() const { return m_bordered; }  // a 1-pixel border line
  void setBordered(bool on);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Color m_fillColor = 0;
  Color m_borderColor = vbWindowText;
  bool m_filled = false;
  bool m_bordered = true;
};

// A horizontal or vertical line one pixel wide, in the window-text colour.
class Line : public QWidget {
  Q_OBJECT
 public:
  explicit Line(QWidget* parent = nullptr);
  // End points in the parent's pixels.
  void setEnds(QPoint from, QPoint to);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace host
