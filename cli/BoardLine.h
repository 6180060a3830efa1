// The line a virtual board listens on, as the operating system gives it:
// a pseudo-terminal of its own or the serial module's open port. One
// implementation per platform, in a file named for it (PosixPlatform.cpp),
// which the build chooses.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace serial {
class Port;
}

namespace board {

// The line a virtual board reads: bytes as they arrive, in the event loop,
// and the end of the line.
class BoardLine : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The device a sender opens to reach the board, or empty.
  virtual QString senderDevice() const = 0;

  // The line settings a sender set ("9600,n,8,1") where the line shows
  // them, as a pseudo-terminal does; empty where it cannot tell.
  virtual QString senderSettings() const = 0;

  // No more bytes are read or reported from here on.
  virtual void stopReading() = 0;

 signals:
  // One piece of what arrived, as it was read.
  void bytesArrived(const QByteArray& bytes);
  // The other end hung up or the adapter went away; nothing more comes.
  void lineGone();
};

// A new pseudo-terminal, set as a board's line is (raw, 2400,n,8,1) and
// held open so that senders may come and go. Null, with *error saying why,
// when the system cannot make one.
std::unique_ptr<BoardLine> OpenPseudoTerminalLine(QString* error);

// Reads the open port through port, which stays the caller's to close
// (after this line is gone).
std::unique_ptr<BoardLine> OpenPortLine(serial::Port& port);

}  // namespace board
