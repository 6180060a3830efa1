#include "PortWatcher.h"

#include <QAbstractNativeEventFilter>
#include <QFileInfo>

#include "serial/PortMap.h"

namespace serial {
namespace {

// The folder itself when it exists, else the nearest one above it that
// does: a folder made later (the first "kalden ports map" makes
// ~/.config/kalden) is seen appearing there.
QString nearestFolder(const QString& folder) {
  QString at = QFileInfo(folder).absoluteFilePath();
  while (!QFileInfo(at).isDir()) {
    const QString up = QFileInfo(at).path();
    if (up == at)
      return {};
    at = up;
  }
  return at;
}

}  // namespace

// udev creates the node, then the by-id links, then sets the group: 300 ms
// covers a plug-in as one change.
PortWatcher::PortWatcher(QObject* parent) : PortWatcher(QStringLiteral("/dev"), 300, parent) {}

PortWatcher::PortWatcher(const QString& deviceFolder, int settleMs, QObject* parent)
    : QObject(parent), m_root(deviceFolder) {
  m_settle.setSingleShot(true);
  m_settle.setInterval(settleMs);
  connect(&m_settle, &QTimer::timeout, this, &PortWatcher::portsChanged);
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
    const QString mapBefore = m_map;
    const bool ofTheDeviceFolder = folder == m_root || folder == m_root + QStringLiteral("/serial") ||
                                   folder == m_root + QStringLiteral("/serial/by-id");
    watchFolders();  // serial/by-id appears with the first adapter; the map may name new folders
    // The settings store shares its folder with other files and is saved
    // at every pick, and /dev/pts changes with every terminal any program
    // opens: elsewhere only a change of what the map says, or of whether a
    // mapped device is there, counts.
    if (ofTheDeviceFolder || m_map != mapBefore)
      m_settle.start();
  });
  watchFolders();
}

PortWatcher::~PortWatcher() = default;

void PortWatcher::watchFolders() {
  QStringList wanted{m_root, m_root + QStringLiteral("/serial"), m_root + QStringLiteral("/serial/by-id")};
  m_mapFolders.clear();
  m_deviceFolders.clear();
  m_map.clear();
  if (PortsComeFromSettings()) {
    const PortMapFiles files = DefaultPortMapFiles();
    for (const QString& file : files.inOrder())
      if (const QString folder = nearestFolder(QFileInfo(file).path()); !folder.isEmpty())
        m_mapFolders << folder;
    // The names the window lists; where a device is mapped outside the
    // device folder (a pseudo-terminal in /dev/pts), that folder too.
    for (int n = 1; n <= 20; ++n) {
      const PortMapping mapping = MapPortName(QStringLiteral("COM%1").arg(n), files);
      if (mapping.source != PortMapping::Source::Settings)
        continue;  // the built-in devices live in the device folder
      const bool present = !mapping.device.isEmpty() && QFileInfo::exists(mapping.device);
      m_map += QStringLiteral("COM%1=%2 %3\n").arg(n).arg(mapping.device).arg(present ? "present" : "absent");
      if (!mapping.device.isEmpty())
        if (const QString folder = nearestFolder(QFileInfo(mapping.device).path()); !folder.isEmpty())
          m_deviceFolders << folder;
    }
    m_mapFolders.removeDuplicates();
    m_deviceFolders.removeDuplicates();
  }
  wanted << m_mapFolders << m_deviceFolders;
  wanted.removeDuplicates();
  const QStringList watched = m_watcher.directories();
  for (const QString& folder : watched)
    if (!wanted.contains(folder))
      m_watcher.removePath(folder);
  for (const QString& folder : wanted) {
    if (!watched.contains(folder) && QFileInfo(folder).isDir())
      m_watcher.addPath(folder);
  }
}

}  // namespace serial
