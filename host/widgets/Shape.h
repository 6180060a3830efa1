// The host's lightweight drawing controls: a rectangle shape with a solid
// fill and an optional border, and a straight line.
#pragma once

#include <QWidget>
#include <cstdint>

namespace host {

class Shape : public QWidget {
  Q_OBJECT
 public:
  explicit Shape(QWidget* parent = nullptr);

  std::uint32_t FillColor() const { return m_fillColor; }
  void setFillColor(std::uint32_t oleColor);
  std::uint32_t BorderColor() const { return m_borderColor; }
  void setBorderColor(std::uint32_t oleColor);
  bool Filled() const { return m_filled; }      // solid fill, else transparent inside
  void setFilled(bool on);
  bool Bordered() const { return m_bordered; }  // a 1-pixel border line
  void setBordered(bool on);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::uint32_t m_fillColor = 0;
  std::uint32_t m_borderColor = 0x80000008u;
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
