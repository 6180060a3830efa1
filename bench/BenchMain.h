// The main of the Google Benchmark programs here: the Qt application the
// measured code needs (QCoreApplication, QGuiApplication or QApplication),
// an optional set-up such as registering the bundled fonts, then the
// benchmarks the command line selects.
#pragma once

#include <benchmark/benchmark.h>

template <typename App>
int RunBenchmarks(int argc, char** argv, void (*prepare)() = nullptr) {
  App app(argc, argv);
  if (prepare)
    prepare();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
