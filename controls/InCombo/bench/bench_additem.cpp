// Filling a pick list through AddItem against filling its inner list
// directly, with the entry counts the main window uses (1201 places and 250
// brightness values). Alternates the two, many rounds, and prints the median
// time of each and their ratio.
// Usage: bench_incombo_additem [ROUNDS]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "controls/InCombo/InCombo.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

QStringList numbers(int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i)
    out << QString::number(i);
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const QStringList places = numbers(0, 1200);
  const QStringList brightness = numbers(1, 250);

  auto viaControl = [&] {
    InCombo a, b;
    QElapsedTimer t;
    t.start();
    for (const QString& s : places)
      a.AddItem(s);
    for (const QString& s : brightness)
      b.AddItem(s);
    return double(t.nsecsElapsed());
  };
  auto direct = [&] {
    // The same kind of inner list as the control's: hidden, a child of a widget.
    QWidget owner;
    auto* a = new QComboBox(&owner);
    auto* b = new QComboBox(&owner);
    a->hide();
    b->hide();
    QElapsedTimer t;
    t.start();
    for (const QString& s : places)
      a->addItem(s);
    for (const QString& s : brightness)
      b->addItem(s);
    return double(t.nsecsElapsed());
  };

  std::vector<double> control, inner;
  viaControl();  // warm-up, not counted
  direct();
  for (int round = 0; round < rounds; ++round) {
    // Alternate which goes first, so that neither always finds the memory
    // the other has just freed.
    if (round % 2) {
      control.push_back(viaControl());
      inner.push_back(direct());
    } else {
      inner.push_back(direct());
      control.push_back(viaControl());
    }
  }
  const double c = median(control) / 1e6, d = median(inner) / 1e6;
  std::printf("AddItem %.3f ms  inner list %.3f ms  ratio %.3f\n", c, d, c / d);
  return 0;
}
