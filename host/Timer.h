// A host timer: Interval in milliseconds and Enabled; while enabled it raises
// Timer once per interval. Enabling it (even when already enabled) starts a
// fresh interval.
#pragma once

#include <QObject>
#include <QTimer>

namespace host {

class Timer : public QObject {
  Q_OBJECT
 public:
  explicit Timer(QObject* parent = nullptr);

  int Interval() const { return m_timer.interval(); }
  void setInterval(int ms);

  bool Enabled() const { return m_enabled; }
  void setEnabled(bool on);

 signals:
  void Tick();  // the host's Timer event

 private:
  QTimer m_timer;
  bool m_enabled = false;
};

}  // namespace host
