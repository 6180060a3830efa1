// The settings store's rules that hold on every platform: an unchanged value
// is not written again, and a failed save is told once, on standard error,
// while the program goes on with the values it holds. Where and how the
// values are kept is the platform's part (SettingsStore.h).

#include "Settings.h"

#include <QCoreApplication>
#include <QTextStream>

#include "host/SettingsStore.h"

namespace host {
namespace {

struct Warning {
  SettingsWarningSink sink;
  bool given = false;
};

Warning& warning() {
  static Warning w;
  return w;
}

void warnOnce(const QString& appName, const QString& cause) {
  Warning& w = warning();
  if (w.given)
    return;
  w.given = true;
  const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                       : QStringLiteral("kalden");
  const QString file = store::Location(appName);
  const QString line = file.isEmpty()
                           ? QStringLiteral("%1: %2").arg(program, cause)
                           : QStringLiteral("%1: settings not saved in %2: %3").arg(program, file, cause);
  if (w.sink)
    w.sink(line);
  else
    QTextStream(stderr) << line << Qt::endl;
}

}  // namespace

QString SettingsFilePath(const QString& appName) { return store::Location(appName); }

std::optional<QString> LookupSetting(const QString& appName, const QString& section, const QString& key) {
  return store::Lookup(appName, section, key);
}

QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue) {
  return LookupSetting(appName, section, key).value_or(defaultValue);
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value) {
  // The store already holds this text: writing it again would only cost a
  // flush to disk. Every start-up stores the restored choices once more.
  if (LookupSetting(appName, section, key) == value)
    return true;
  const QString cause = store::Save(appName, section, key, value);
  if (cause.isEmpty())
    return true;
  warnOnce(appName, cause);
  return false;
}

SettingsWarningSink SetSettingsWarningSink(SettingsWarningSink sink) {
  Warning& w = warning();
  w.given = false;
  return std::exchange(w.sink, std::move(sink));
}

}  // namespace host
