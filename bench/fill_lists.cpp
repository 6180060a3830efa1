// Filling the 1201 places entries and the 250 brightness entries through
// InCombo::AddItem, beside filling a QComboBox, the inner list, directly.
#include <QApplication>
#include <QComboBox>
#include <map>

#include "bench/BenchMain.h"
#include "controls/InCombo/InCombo.h"

namespace {

// Builds the strings for from..to, both ends included, on first use and keeps them, so items(0,
// 1200) holds 1201 entries. The returned reference stays good when another range is added, because
// std::map does not move its elements; callers hold two at once.
const QStringList& items(int from, int to) {
  static std::map<std::pair<int, int>, QStringList> cache;
  QStringList& list = cache[{from, to}];
  if (list.isEmpty())
    for (int i = from; i <= to; ++i)
      list << QString::number(i);
  return list;
}

void BM_Fill_InCombo(benchmark::State& state) {
  const QStringList& places = items(0, 1200);
  const QStringList& brightness = items(1, 250);
  for (auto _ : state) {
    // Fresh widgets on each pass keep the lists from growing, so building and destroying them is
    // part of the time.
    InCombo placesList, brightnessList;
    for (const QString& s : places)
      placesList.AddItem(s);
    for (const QString& s : brightness)
      brightnessList.AddItem(s);
    benchmark::DoNotOptimize(placesList.ListCount() + brightnessList.ListCount());
  }
}

void BM_Fill_QComboBox(benchmark::State& state) {
  const QStringList& places = items(0, 1200);
  const QStringList& brightness = items(1, 250);
  for (auto _ : state) {
    InCombo placesList, brightnessList;  // the same widgets are built either way
    // The inner list is found by its object name, once per pass and before the filling. The name
    // must match the child's, since findChild returns null otherwise.
    auto* inner1 = placesList.findChild<QComboBox*>(QStringLiteral("Combo1"));
    auto* inner2 = brightnessList.findChild<QComboBox*>(QStringLiteral("Combo1"));
    for (const QString& s : places)
      inner1->addItem(s);
    for (const QString& s : brightness)
      inner2->addItem(s);
    benchmark::DoNotOptimize(inner1->count() + inner2->count());
  }
}

}  // namespace

BENCHMARK(BM_Fill_InCombo)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_Fill_QComboBox)->Repetitions(15)->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return RunBenchmarks<QApplication>(argc, argv); }
