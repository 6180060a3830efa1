// Finding command frames in the byte stream a board receives: eight bytes
// from FF to FD. After garbage, a lost byte or a frame cut short it picks up
// again at the next FF, so that a good frame behind a bad one is not lost.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace board {

struct FoundFrame {
  enum class Kind {
    Frame,     // eight bytes from FF to FD; valid when reasons is empty
    Garbage,   // bytes before any start byte
    CutShort,  // a start byte, then a new start byte or the end of the stream
    WrongEnd,  // eight bytes from FF whose last is not FD
  };
  Kind kind = Kind::Frame;
  QByteArray bytes;
  QStringList reasons;  // why the bytes are not a valid frame

  bool valid() const { return kind == Kind::Frame && reasons.isEmpty(); }
  // The fields of a complete frame (Kind::Frame).
  int address() const { return quint8(bytes.at(1)); }
  int colour() const { return quint8(bytes.at(2)); }
  int places() const { return quint8(bytes.at(3)) * 256 + quint8(bytes.at(4)); }
  int brightness() const { return quint8(bytes.at(6)); }
};

class FrameFinder {
 public:
  // The frames and invalid runs that the bytes complete, in stream order.
  QList<FoundFrame> feed(QByteArrayView data);
  // Whatever is still pending, as the line went quiet or ended.
  QList<FoundFrame> flush();
  qsizetype pending() const { return m_pending.size(); }

 private:
  QByteArray m_pending;
};

// Checks the fields of an eight-byte frame from FF to FD.
FoundFrame DecodeFrame(QByteArrayView eightBytes);

// One line for the board's output.
QString DescribeFrame(const FoundFrame& frame);

}  // namespace board
