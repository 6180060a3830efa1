// One save of a setting with the lock file a killed writer left behind
// (a holder's pid in it, no process holding its flock), beside the same
// save with no lock file there: taking over a lock without a holder must
// cost about nothing, where waiting for a holder costs a second.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "bench/BenchMain.h"
#include "host/Settings.h"

namespace {

QString storeIn(const QTemporaryDir& dir) {
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
  return host::SettingsFilePath(QString::fromLatin1(host::AppName));
}

void save(benchmark::State& state, int n) {
  if (!host::SaveSetting(QString::fromLatin1(host::AppName), QStringLiteral("FORM"), QStringLiteral("Top"),
                         QString::number(n)))
    state.SkipWithError("the save failed");
}

void BM_SettingsSave_NoLockFile(benchmark::State& state) {
  QTemporaryDir dir;
  storeIn(dir);
  int n = 0;
  for (auto _ : state)
    save(state, ++n);
}

void BM_SettingsSave_LockWithoutHolder(benchmark::State& state) {
  QTemporaryDir dir;
  const QString lock = storeIn(dir) + QStringLiteral(".lock");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile left(lock);
    if (!left.open(QIODevice::WriteOnly) || left.write("999999\nkalden-send\nhost\n") <= 0)
      state.SkipWithError("cannot leave a lock file");
    left.close();
    state.ResumeTiming();
    save(state, ++n);
  }
}

}  // namespace

BENCHMARK(BM_SettingsSave_NoLockFile)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SettingsSave_LockWithoutHolder)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
