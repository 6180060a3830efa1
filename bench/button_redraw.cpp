// RedrawButton of the send button in each state, and with a 32 x 32
// picture, a highlighted picture and a skin, beside the floor: one QPainter
// fill and one image draw of the same size.
#include <QApplication>
#include <QPainter>

#include "bench/BenchMain.h"
#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/ButSamInside.h"
#include "host/gui/Font.h"
#include "host/gui/Metrics.h"
#include "host/gui/Picture.h"
#include "host/gui/PropertyBag.h"

using butsam::Inside;

namespace {

// The send button as the main window loads it.
std::unique_ptr<ButSam> sendButton() {
  // Size, properties and caption are set once here, and each benchmark calls this before its loop,
  // so loading is not timed. At 15 twips a pixel (96 dpi), 1695 x 315 twips is 113 x 21 pixels.
  auto button = std::make_unique<ButSam>();
  button->resize(host::TwipsToPixelsX(1695), host::TwipsToPixelsY(315));
  host::PropertyBag bag;
  bag.WriteProperty("BackColor", 0x00E0E0E0);
  bag.WriteProperty("Caption", QStringLiteral("Отправить Данные"));
  bag.WriteProperty("Font", host::FontValue(host::NewFont("Tahoma", 8.25, false, false, 204)));
  button->ReadProperties(bag);
  return button;
}

QImage testPicture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(qRgb(0, 0, 255));  // the default transparent colour around...
  QPainter p(&image);
  // The border is 4 pixels on every side: a 32 x 32 picture gets a 24 x 24 square, a 113 x 21 skin
  // one of 105 x 13. Both sides must exceed 8 or no square is left.
  p.fillRect(4, 4, w - 8, h - 8, QColor(200, 40, 40));  // ...a red square
  return image;
}

void BM_Redraw_State(benchmark::State& state) {
  auto button = sendButton();
  const int s = int(state.range(0));
  for (auto _ : state)
    Inside::RedrawButton(*button, s);
}

void BM_Redraw_Picture(benchmark::State& state) {
  auto button = sendButton();
  button->setPicture(host::PictureFromImage(testPicture(32, 32)));
  for (auto _ : state)
    Inside::RedrawButton(*button, 1);
}

void BM_Redraw_HighlightedPicture(benchmark::State& state) {
  auto button = sendButton();
  button->setPicture(host::PictureFromImage(testPicture(32, 32)));
  button->setHighlightPicture(true);
  for (auto _ : state)
    Inside::RedrawButton(*button, 2);
}

void BM_Redraw_Skin(benchmark::State& state) {
  auto button = sendButton();
  // The skin takes the button's own pixel size, so it follows the resize in sendButton.
  button->setSkinUp(host::PictureFromImage(testPicture(button->width(), button->height())));
  button->setButtonForm(2);
  for (auto _ : state)
    Inside::RedrawButton(*button, 1);
}

// The painter is made inside the loop, so starting and ending it counts in the floor. On a surface
// 21 pixels high, the picture drawn from y = 4 is clipped to its top 17 rows.
void BM_Floor_FillAndImage(benchmark::State& state) {
  const QSize size(host::TwipsToPixelsX(1695), host::TwipsToPixelsY(315));
  const QImage picture = testPicture(32, 32);
  QImage surface(size, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&surface);
    p.fillRect(surface.rect(), QColor(0xE0, 0xE0, 0xE0));
    p.drawImage(QPoint(4, 4), picture);
  }
}

}  // namespace

// DenseRange includes both ends, giving five runs, for states 0, 1, 2, 3 and 4. Of the nine
// repetitions only the aggregates, such as mean and median, are printed.
BENCHMARK(BM_Redraw_State)->DenseRange(0, 4)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Redraw_Picture)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Redraw_HighlightedPicture)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Redraw_Skin)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Floor_FillAndImage)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return RunBenchmarks<QApplication>(argc, argv, host::RegisterBundledFonts); }
