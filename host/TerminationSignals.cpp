/*
 * Passes each signal number from the platform listener on as a Qt signal and remembers the first
 * one.
 */
#include "TerminationSignals.h"

#include "host/SignalSource.h"

namespace host {

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  m_source = platform::ListenForTerminationSignals([this](int signalNumber) {
    if (m_first == 0)
      m_first = signalNumber;
    emit received(signalNumber);
  });
}

TerminationSignals::~TerminationSignals() = default;

int TerminationSignals::firstSignal() const {
  // Without a source, the platform's number may belong to another live listener, so it is asked
  // only while this object listens.
  if (m_first != 0 || !m_source)
    return m_first;
  return platform::FirstTerminationSignal();
}

QString TerminationSignals::name(int signalNumber) {
  for (const platform::DeliveredSignal& s : platform::DeliveredSignals()) {
    if (s.number == signalNumber)
      return QString::fromLatin1(s.name);
  }
  return QStringLiteral("a signal");
}

}  // namespace host
