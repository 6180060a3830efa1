// The server's standard output, written on a thread of its own: a reader
// that stops reading (a full pipe, a terminal held with Ctrl+S) holds up
// neither the clients nor the end of the program, and one that goes away
// only ends what is written there.
#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

namespace serve {

class OutputWriter : public QObject {
  Q_OBJECT
 public:
  OutputWriter();
  // Gives what is queued up to EndWaitMs to go out; a write that waits
  // longer is left to end with the process.
  ~OutputWriter() override;

  // Queues bytes, in order; nothing once the output is gone.
  void write(const QByteArray& bytes);
  // Bytes queued or being written.
  qint64 queued() const;
  bool isGone() const;

  static constexpr int EndWaitMs = 200;

 signals:
  // Everything queued has been written.
  void drained();
  // A write failed (the reader went away): nothing more is written.
  void gone();

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace serve
