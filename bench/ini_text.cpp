// Parsing a settings text of many sections ("[S1]", a key and a blank
// line each), beside splitting the same bytes into lines: the parse must
// grow with the text as the split does, never with its square.
#include <QCoreApplication>

#include "bench/BenchMain.h"
#include "host/IniText.h"

namespace {

QByteArray textOf(int sections) {
  QByteArray text;
  for (int i = 0; i < sections; ++i)
    text += "[S" + QByteArray::number(i) + "]\nkey=value " + QByteArray::number(i) + "\n\n";
  return text;
}

void BM_IniText_Parse(benchmark::State& state) {
  const QByteArray text = textOf(int(state.range(0)));
  for (auto _ : state) {
    const host::IniText parsed(text);
    benchmark::DoNotOptimize(parsed.value(QStringLiteral("S1"), QStringLiteral("key")));
  }
}

void BM_IniText_SplitLines(benchmark::State& state) {
  const QByteArray text = textOf(int(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(text.split('\n'));
}

}  // namespace

BENCHMARK(BM_IniText_Parse)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IniText_SplitLines)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
