/*
 * Forwards a precise QTimer's timeouts as Tick while enabled.
 */
#include "Timer.h"

namespace host {

Timer::Timer(QObject* parent) : QObject(parent) {
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &Timer::Tick);
}

void Timer::setInterval(int ms) {
  m_timer.setInterval(ms);
  // While disabled, only the interval is stored; starting here would tick with m_enabled still
  // false.
  if (m_enabled)
    m_timer.start();
}

void Timer::setEnabled(bool on) {
  m_enabled = on;
  if (on)
    m_timer.start();  // restarts: a fresh interval from now
  else
    m_timer.stop();
}

}  // namespace host
