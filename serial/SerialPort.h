// The port object: one serial port at a time, opened and configured from a
// settings text, written, read and closed through its platform backend. It
// never talks to the user: every failure comes back as a PortFailure, from
// which the window and the command-line program make their messages
// (FailureMessages, PortFailure.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>

#include "host/Result.h"
#include "host/SafeFile.h"
#include "protocol/FrameText.h"
#include "serial/Backend.h"
#include "serial/LineSettings.h"
#include "serial/PortFailure.h"

namespace serial {

// The port's buffer: a write converts its frame text into it from index 0
// and sends from it, and bytes beyond those converted keep what an earlier
// write or read left there. It takes every byte a conversion reads, the one
// that overflows the count of pieces included.
inline constexpr int PortBufferSize = 256;
static_assert(PortBufferSize == protocol::MaxTextPieces + 1);
using PortBufferArray = std::array<std::uint8_t, PortBufferSize>;

// What a write was due to send and what of it went out.
struct WriteCount {
  int due = 0;   // bytes the frame text converted to; 0 when it did not convert
  int sent = 0;  // bytes that reached the line
  bool complete() const { return due > 0 && sent == due; }
};

// An open: done, or why not.
using Opened = host::Result<void, PortFailure>;
// A write: every byte due went out, or why not (the failure's due and sent
// say how far it got).
using Written = host::Result<WriteCount, PortFailure>;

class Port {
 public:
  explicit Port(std::unique_ptr<Backend> backend = CreateBackend());
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Opens portName ("COM3") and configures it from settings ("2400,n,8,1").
  // On any failure no port is left open. The port map files it passed over
  // on the way to the device are kept in passedOver(), whatever the outcome.
  Opened open(const QString& portName, const QString& settings);

  // The same for a device given by its path rather than by a port name
  // ("/dev/pts/4", a /dev/serial/by-id/ link; a path without a leading "/"
  // names one under /dev, as a [Ports] value does). The path stands in for
  // the port name in the failure; every check of open() applies.
  Opened openDevice(const QString& device, const QString& settings);

  // Converts the frame text into the buffer and writes it to the open port
  // in one write. A text that converts to nothing writes nothing and fails
  // with no cause.
  Written write(QStringView frameText);

  // Up to maxBytes that arrive within waitMs (0: only what is there
  // already); a read ends 20 ms after a byte with no other after it. Fails
  // with DeviceGone when the line hung up or the read failed (nothing more
  // will come), NotOpen with no port open.
  host::Result<QByteArray, PortFailure> receive(int maxBytes, int waitMs);

  // Up to 255 received bytes, one Latin-1 character per byte; the empty text
  // when nothing arrived within the read time-outs (after a flush) or the
  // read failed.
  QString read();

  // Waits, within a bound, until the bytes written so far have left.
  void flush();

  // Closes the open port; does nothing when none is open.
  void close();

  bool isOpen() const { return m_backend->handle() != -1; }
  // True when no port is open or the open one went away; waits for nothing.
  bool hungUp() const { return m_backend->hungUp(); }

  // The native handle of the open port, or -1.
  qintptr handle() const { return m_backend->handle(); }
  // The device of the last open, as the port map gave it.
  const QString& device() const { return m_where.device; }
  // The port map files the last open refused and went on without (none
  // for an open by device); the caller tells of them.
  const host::IgnoredFiles& passedOver() const { return m_passedOver; }

  const PortBufferArray& buffer() const { return m_buffer; }

  // Longest time a write of count bytes may take at the open port's line
  // settings (or at 2400,n,8,1 when none is open).
  int writeBoundMs(int count) const { return WriteBoundMs(count, m_timeouts, m_line); }

  const Backend& backend() const { return *m_backend; }
  // What a write asks while it waits, whether to stop; it stays with the
  // port when the backend is replaced.
  void setInterruption(Interruption interrupted) { m_interrupted = std::move(interrupted); }
  bool interrupted() const { return m_interrupted && m_interrupted(); }
  // Closes the port and puts another backend under it (tests).
  void setBackend(std::unique_ptr<Backend> backend);

 private:
  Opened openAt(const QString& portName, const QString& device, bool byDevice, const QString& settings);
  Opened failOpen(PortFailure failure);

  std::unique_ptr<Backend> m_backend;
  Interruption m_interrupted;
  PortBufferArray m_buffer{};
  CommTimeouts m_timeouts = PortTimeouts;
  LineSettings m_line = DefaultLine;
  // The port name, device and settings of the last open, for the failures
  // of what follows it.
  PortFailure m_where;
  host::IgnoredFiles m_passedOver;
};

}  // namespace serial
