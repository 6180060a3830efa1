// Tells when serial devices may have come or gone, so that a port list can
// be refilled: watches the device folder (and serial/by-id under it, once it
// exists) and reports a burst of changes once, after it has settled.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace serial {

class PortWatcher : public QObject {
  Q_OBJECT
 public:
  explicit PortWatcher(QObject* parent = nullptr);
  // Watches deviceFolder instead of /dev; settleMs is the quiet time after
  // the last change before portsChanged is emitted.
  PortWatcher(const QString& deviceFolder, int settleMs, QObject* parent = nullptr);

  QStringList watchedFolders() const { return m_watcher.directories(); }

 signals:
  void portsChanged();

 private:
  void watchFolders();

  QString m_root;
  QFileSystemWatcher m_watcher;
  QTimer m_settle;
};

}  // namespace serial
