// What every test of the main window starts from: a settings store and a
// send log of its own in a temporary folder, every port name mapped to no
// device (so no test reaches a serial device of the machine), message boxes
// recorded instead of shown, and a way to find a control by its name.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "host/MsgBox.h"
#include "tests/support/RecordingSink.h"
#include "host/Settings.h"

namespace testing {

class WindowHome {
 public:
  WindowHome() {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // The build folder's own log grows with every run and turns over at
    // its cap, which would move the lines a test counts.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    for (int n = 1; n <= 20; ++n)
      m_ok = m_ok && store("Ports", QStringLiteral("COM%1").arg(n), QString());
  }

  // False when the folder or the port map could not be made.
  bool ok() const { return m_ok && dir.isValid(); }

  static bool store(const QString& section, const QString& key, const QString& value) {
    return host::SaveSetting(QString::fromLatin1(host::AppName), section, key, value).ok();
  }

  QTemporaryDir dir;
  host::RecordingSink sink;

 private:
  bool m_ok = true;
};

// The control of that object name; a missing one ends the test run, since
// every later step would only fail on a null pointer.
template <class T>
T* Child(QWidget& window, const QString& name) {
  T* c = window.findChild<T*>(name);
  if (!c)
    qFatal("no control %s", qPrintable(name));
  return c;
}

}  // namespace testing
