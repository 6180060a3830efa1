// One board face: the number of free places in a dot-matrix look, in the
// frame's colour and at its brightness. The face is drawn into an image when
// its state changes; painting only copies that image.
#pragma once

#include <QImage>
#include <QWidget>

namespace board {

class LedFace : public QWidget {
  Q_OBJECT
 public:
  static constexpr int Pitch = 10;    // pixels from one dot to the next
  static constexpr int Columns = 27;  // four digits of 5, three gaps, margins of 2
  static constexpr int Rows = 11;     // seven rows, margins of 2
  static constexpr int CaptionHeight = 22;

  explicit LedFace(int address, QWidget* parent = nullptr);

  void setFrame(int colour, int places, int brightness);

  int address() const { return m_address; }
  int places() const { return m_places; }
  const QImage& surface() const { return m_surface; }

  // Whether the dot at (column, row) of the matrix is lit for places.
  static bool DotLit(int places, int column, int row);
  // The colour of a lit dot's centre.
  static QColor LitColour(int colour, int brightness);
  // The centre of a dot on the surface.
  static QPoint DotCentre(int column, int row);

  QSize sizeHint() const override { return m_surface.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void redraw();

  int m_address;
  int m_colour = 0;
  int m_places = -1;  // nothing shown yet
  int m_brightness = 0;
  QImage m_surface;
};

}  // namespace board
