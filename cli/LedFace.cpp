/*
 * Renders a number as a dot matrix into an image that painting later copies. The constructor and
 * setFrame both end in redraw, which asks DotLit about each dot, takes the shade from LitColour
 * and the position from DotCentre, then writes the caption underneath. Those three helpers are
 * static and depend only on their arguments, so they work without a widget.
 */
#include "LedFace.h"

#include <QPainter>
#include <QRadialGradient>

#include "protocol/BoardFrame.h"

namespace board {
namespace {

// 5 x 7 digits, one row a byte, the left dot the high bit of five.
constexpr quint8 kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
};

constexpr int kMargin = 2;
const QColor kBackground(12, 12, 12);
const QColor kDark(38, 38, 38);

}  // namespace

LedFace::LedFace(int address, QWidget* parent) : QWidget(parent), m_address(address) {
  // Qt does not clear the widget before painting with this set, so paintEvent must cover the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Must come before setFixedSize: until the first redraw the surface is a null image with no
  // size.
  redraw();
  setFixedSize(m_surface.size());
}

void LedFace::setFrame(int colour, int places, int brightness) {
  m_colour = colour;
  m_places = places;
  m_brightness = brightness;
  redraw();
  update();
}

// For places 42 the text is "  42". Column 14, row 6 gives x = 12, so character 2 ('4') and its
// leftmost dot; glyph row 4 is 0x1F, whose high bit is set, so the dot is lit. A negative places
// lights nothing.
bool LedFace::DotLit(int places, int column, int row) {
  if (places < 0 || row < kMargin || row >= kMargin + 7 || column < kMargin || column >= Columns - kMargin)
    return false;
  const int x = column - kMargin;
  if (x % 6 == 5)
    return false;  // the gap between two digits
  // Right-aligned, as a board shows its number; leading places stay dark.
  const QString text = QString::number(places).rightJustified(4, u' ');
  const QChar c = text.at(x / 6);
  if (c == u' ')
    return false;
  const quint8 bits = kDigits[c.digitValue()][row - kMargin];
  return (bits >> (4 - x % 6)) & 1;
}

// Colour 3 at brightness 125 has level 70 + 92 = 162, giving (162, 162, 0); a channel whose bit is
// clear stays 0.
QColor LedFace::LitColour(int colour, int brightness) {
  // The colour code mixes red (1), green (2) and blue (4). Brightness 1 is
  // still visible on screen; 250 is full.
  const int level = 70 + (185 * std::clamp(brightness, 0, 250)) / 250;
  return QColor(colour & 1 ? level : 0, colour & 2 ? level : 0, colour & 4 ? level : 0);
}

QPoint LedFace::DotCentre(int column, int row) {
  return QPoint(column * Pitch + Pitch / 2, row * Pitch + Pitch / 2);
}

void LedFace::redraw() {
  m_surface = QImage(Columns * Pitch, Rows * Pitch + CaptionHeight, QImage::Format_RGB32);
  m_surface.fill(kBackground);
  QPainter p(&m_surface);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor lit = LitColour(m_colour, m_brightness);
  for (int row = 0; row < Rows; ++row) {
    for (int column = 0; column < Columns; ++column) {
      const QPoint c = DotCentre(column, row);
      if (DotLit(m_places, column, row)) {
        // The glow fades to the background exactly at the ellipse's edge, half a pitch out, so
        // neighbouring lit dots touch without overlapping.
        QRadialGradient glow(c, Pitch * 0.5);
        glow.setColorAt(0.0, lit.lighter(115));
        glow.setColorAt(0.55, lit);
        glow.setColorAt(1.0, kBackground);
        p.setBrush(glow);
        p.drawEllipse(QPointF(c), Pitch * 0.5, Pitch * 0.5);
      } else {
        p.setBrush(kDark);
        p.drawEllipse(QPointF(c), Pitch * 0.33, Pitch * 0.33);
      }
    }
  }
  QString caption = protocol::AddressName(m_address - protocol::AddressBase);
  if (m_places >= 0) {
    const QString name = protocol::RussianColourName(m_colour);
    caption += QStringLiteral("  ·  %1  ·  яркость %2")
                   .arg(name.isEmpty() ? QString::number(m_colour) : name)
                   .arg(m_brightness);
  }
  // The dots were drawn with no pen; text needs one to show.
  p.setPen(QColor(150, 150, 150));
  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  p.drawText(QRect(0, Rows * Pitch, m_surface.width(), CaptionHeight), Qt::AlignCenter, caption);
}

void LedFace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  p.drawImage(QPoint((width() - m_surface.width()) / 2, (height() - m_surface.height()) / 2), m_surface);
}

}  // namespace board
