// Requests from outside to end the program (Ctrl+C, the terminal going
// away, log-out or shut-down) as one Qt signal. It is emitted in the event
// loop, never inside the operating system's handler, so whatever is
// connected to it may do anything: close the windows, release the port.
// What the platform does lives in a file named for it (SignalSource.h).
#pragma once

#include <QObject>
#include <memory>

namespace host {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  // Listens from here on. A request that comes before the event loop runs
  // waits for it, so a program that makes this first loses none during its
  // start-up. One object listens at a time: one made while another lives
  // does not listen.
  explicit TerminationSignals(QObject* parent = nullptr);
  // Stops listening and gives the signals back the handling they had.
  ~TerminationSignals() override;

  bool isListening() const { return m_source != nullptr; }

  // The signal number of the first request (SIGINT, SIGTERM, SIGHUP), or 0
  // while none came: a program that ends on one exits with 128 plus it.
  // Known as soon as the request comes, even while the program is busy
  // outside the event loop (a send), before received() is emitted.
  int firstSignal() const;

  // The name of a signal number this delivers ("SIGTERM"), or "a signal".
  static QString name(int signalNumber);

 signals:
  // Once per request, in the order they came.
  void received(int signalNumber);

 private:
  std::unique_ptr<QObject> m_source;
  int m_first = 0;
};

}  // namespace host
