// The settings store of a window program a test starts: a folder of its
// own whose store maps every port name to nothing, so that the window
// probes no device of the machine.
#pragma once

#include <QProcessEnvironment>
#include <QSettings>
#include <QString>

namespace testing {

// Writes the store into folder (its XDG_CONFIG_HOME); its path.
inline QString WriteStoreWithoutPorts(const QString& folder) {
  const QString ini = folder + QStringLiteral("/Kalden_Dostrel.ini");
  QSettings store(ini, QSettings::IniFormat);
  for (int n = 1; n <= 20; ++n)
    store.setValue(QStringLiteral("Ports/COM%1").arg(n), QString());
  return ini;
}

// The environment that points the window at that store.
inline QProcessEnvironment WindowEnvironment(const QString& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
  return env;
}

}  // namespace testing
