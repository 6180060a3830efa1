// How long the drawing calls of one face redraw take, on the drawing layer
// alone: the send button's standard face (about 100 x 25 pixels, caption,
// focus frame) and a face with a 16 x 16 picture, plain and highlighted.
// Run by hand (build-bench/bench/bench_face_draw); RedrawButton as a whole,
// beside its floor, is measured in button_redraw.cpp.
#include <QGuiApplication>

#include "bench/BenchMain.h"
#include "controls/ButSam/draw/Transparent.h"
#include "controls/ButSam/draw/WinDraw.h"

using namespace butsam;

namespace {

const QString kCaption = QString::fromUtf8("Отправить Данные");

Surface sendButtonFace() {
  Surface face(100, 25);
  face.setBackColor(0x00E0E0E0);
  face.setForeColor(0x00000000);
  face.setFont(host::NewFont(QStringLiteral("Tahoma"), 8.25));
  return face;
}

void drawCaption(Surface& face, int left) {
  const int tw = RoundHalfEven(face.TextWidth(kCaption));
  const int th = RoundHalfEven(face.TextHeight(kCaption));
  const int x = left + (face.ScaleWidth() - left) / 2 - tw / 2;
  const int y = face.ScaleHeight() / 2 - th / 2;
  DrawStateA(face, kCaption, int(kCaption.size()), x, y, 0, 0, DST_PREFIXTEXT);
}

void BM_FaceDraw_Standard(benchmark::State& state) {
  Surface face = sendButtonFace();
  QImage shown;
  for (auto _ : state) {
    face.Cls();
    const host::Color text = face.ForeColor();
    face.setForeColor(0);
    DrawFocusRect(face, Rect{4, 4, face.ScaleWidth() - 4, face.ScaleHeight() - 4});
    face.setForeColor(text);
    drawCaption(face, 0);
    shown = face.image();  // what the widget takes to paint
    benchmark::DoNotOptimize(shown);
  }
}

// Argument 0: the picture as it is; 1: its highlighted silhouette.
void BM_FaceDraw_Picture(benchmark::State& state) {
  const bool highlight = state.range(0) != 0;
  Surface face = sendButtonFace();
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int i = 2; i < 14; ++i)
    for (int j = 2; j < 14; ++j)
      image.setPixel(i, j, qRgb(20 * i, 10 * j, 200));
  const host::PictureRef picture = host::PictureFromImage(image);
  Surface holder, mask(31, 27), work(29, 27);
  holder.setAutoSize(true);
  for (auto _ : state) {
    face.Cls();
    holder.setBackColor(face.BackColor());
    holder.setPicture(picture);
    if (highlight)
      DrawPictureHighlight(holder, face, mask, work, 0x000000FF, 6, 4, 0, 0, 16, 16);
    else
      DrawTransparent(face, holder, QPoint(6, 4), QPoint(0, 0), 16, 16, KeyFromSource);
    drawCaption(face, 22);
  }
}

}  // namespace

BENCHMARK(BM_FaceDraw_Standard)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FaceDraw_Picture)->Arg(0)->Arg(1)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return RunBenchmarks<QGuiApplication>(argc, argv, host::RegisterBundledFonts); }
