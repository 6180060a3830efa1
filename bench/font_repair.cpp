// What mending the bundled Tahoma adds to every start: reading the file (the
// floor, which registering it needs anyway) beside reading and mending it.
// Run by hand: bench_font_repair.
#include <QCoreApplication>
#include <QFile>

#include "bench/BenchMain.h"
#include "host/gui/FontRepair.h"

namespace {

const QString kPath = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");

QByteArray Read() {
  QFile f(kPath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_Font_Read(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Read());
}

void BM_Font_ReadAndMend(benchmark::State& state) {
  if (Read().isEmpty()) {
    state.SkipWithError("fonts-wine is not installed");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(host::RepairContourWinding(Read()));
}

}  // namespace

BENCHMARK(BM_Font_Read)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Font_ReadAndMend)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
