// Windows broadcasts WM_DEVICECHANGE to every top-level window when a port
// comes or goes (an adapter plugged in or out); a native event filter on
// the application sees it before Qt's own handling.
#include "PortWatcher.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>
#include <dbt.h>

namespace serial {
namespace {

class DeviceChangeFilter final : public QAbstractNativeEventFilter {
 public:
  explicit DeviceChangeFilter(QTimer& settle) : m_settle(settle) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
      return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_DEVICECHANGE)
      return false;
    switch (msg->wParam) {
      case DBT_DEVICEARRIVAL:
      case DBT_DEVICEREMOVECOMPLETE:
      case DBT_DEVNODES_CHANGED: m_settle.start(); break;
      default: break;
    }
    return false;  // others may want it too
  }

 private:
  QTimer& m_settle;
};

}  // namespace

// An adapter's port name is registered a little after its arrival is told:
// 300 ms covers a plug-in as one change.
PortWatcher::PortWatcher(QObject* parent) : PortWatcher(QString(), 300, parent) {}

PortWatcher::PortWatcher(const QString& /*deviceFolder*/, int settleMs, QObject* parent) : QObject(parent) {
  m_settle.setSingleShot(true);
  m_settle.setInterval(settleMs);
  connect(&m_settle, &QTimer::timeout, this, &PortWatcher::portsChanged);
  if (QCoreApplication* app = QCoreApplication::instance()) {
    m_systemEvents = std::make_unique<DeviceChangeFilter>(m_settle);
    app->installNativeEventFilter(m_systemEvents.get());
  }
}

PortWatcher::~PortWatcher() {
  if (m_systemEvents && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(m_systemEvents.get());
}

void PortWatcher::watchFolders() {}

}  // namespace serial
