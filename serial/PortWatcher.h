// Tells when serial devices may have come or gone, so that a port list can
// be refilled, and reports a burst of changes once, after it has settled.
// On POSIX it watches the device folder (and serial/by-id under it, once it
// exists), the folders of the port map files, and the folders of the
// devices the map names (/dev/pts for a pseudo-terminal), so that a map
// edit and a mapped device that comes or goes are both seen
// (PosixPortWatcher.cpp); on Windows it listens for the system's
// device-change broadcast (WM_DEVICECHANGE; Win32PortWatcher.cpp).
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QAbstractNativeEventFilter;

namespace serial {

class PortWatcher : public QObject {
  Q_OBJECT
 public:
  explicit PortWatcher(QObject* parent = nullptr);
  // Watches deviceFolder instead of /dev (POSIX only); settleMs is the
  // quiet time after the last change before portsChanged is emitted.
  PortWatcher(const QString& deviceFolder, int settleMs, QObject* parent = nullptr);
  ~PortWatcher() override;

  QStringList watchedFolders() const { return m_watcher.directories(); }

 signals:
  void portsChanged();

 private:
  void watchFolders();

  QString m_root;
  QString m_map;                // what the map says, and which mapped devices are there
  QStringList m_mapFolders;     // where the map files are, or would appear
  QStringList m_deviceFolders;  // where the devices are
  QFileSystemWatcher m_watcher;
  QTimer m_settle;
  std::unique_ptr<QAbstractNativeEventFilter> m_systemEvents;  // Windows
};

}  // namespace serial
