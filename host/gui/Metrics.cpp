/*
 * Works out twips per pixel from the primary screen's logical dots per inch, and the other
 * functions scale by that figure. The screen is asked again on each call, so no value is kept
 * between calls.
 */
#include "Metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace host {
namespace {

// Screens exist only under a QGuiApplication; with a plain QCoreApplication or none the cast gives
// null, and callers fall back to fixed figures.
const QScreen* primary() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

double twipsPerPixel(bool horizontal) {
  const QScreen* s = primary();
  const double dpi = s ? (horizontal ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY()) : 96.0;
  // At 96 dots per inch this is 1440 / 96 = 15; a zero or negative reading also gives 15, which
  // keeps later divisions valid.
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}

}  // namespace

double TwipsPerPixelX() { return twipsPerPixel(true); }
double TwipsPerPixelY() { return twipsPerPixel(false); }

int ScreenWidth() {
  const QScreen* s = primary();
  return static_cast<int>(std::lround((s ? s->geometry().width() : 1024) * TwipsPerPixelX()));
}

int ScreenHeight() {
  const QScreen* s = primary();
  return static_cast<int>(std::lround((s ? s->geometry().height() : 768) * TwipsPerPixelY()));
}

// At 15 twips per pixel, 22 twips give 1 pixel and 23 give 2.
int TwipsToPixelsX(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelX())); }
int TwipsToPixelsY(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelY())); }

}  // namespace host
