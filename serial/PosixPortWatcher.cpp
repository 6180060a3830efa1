#include "PortWatcher.h"

#include <QAbstractNativeEventFilter>
#include <QFileInfo>

namespace serial {

// udev creates the node, then the by-id links, then sets the group: 300 ms
// covers a plug-in as one change.
PortWatcher::PortWatcher(QObject* parent) : PortWatcher(QStringLiteral("/dev"), 300, parent) {}

PortWatcher::PortWatcher(const QString& deviceFolder, int settleMs, QObject* parent)
    : QObject(parent), m_root(deviceFolder) {
  m_settle.setSingleShot(true);
  m_settle.setInterval(settleMs);
  connect(&m_settle, &QTimer::timeout, this, &PortWatcher::portsChanged);
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
    watchFolders();  // serial/by-id appears with the first adapter
    m_settle.start();
  });
  watchFolders();
}

PortWatcher::~PortWatcher() = default;

void PortWatcher::watchFolders() {
  const QStringList wanted{m_root, m_root + QStringLiteral("/serial"), m_root + QStringLiteral("/serial/by-id")};
  const QStringList watched = m_watcher.directories();
  for (const QString& folder : wanted) {
    if (!watched.contains(folder) && QFileInfo(folder).isDir())
      m_watcher.addPath(folder);
  }
}

}  // namespace serial
