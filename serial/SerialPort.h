// The serial module: the one port the program uses at a time, opened and
// configured by OpenPort, written by WritePort and closed by ClosePort. It
// tells the user about a port it cannot open or configure in a message box;
// everything else is reported through results.
//
// A Port object owns the open device (through its platform backend), the
// 256-byte buffer and the last failure; the functions at the end are a thin
// layer over one module-level Port.
#pragma once

#include <QString>
#include <QStringView>
#include <memory>

#include "serial/Backend.h"
#include "serial/FrameText.h"
#include "serial/LineSettings.h"
#include "serial/PortFailure.h"

namespace serial {

// What a write was due to send and what of it went out.
struct WriteCount {
  int due = 0;   // bytes the frame text converted to; 0 when it did not convert
  int sent = 0;  // bytes that reached the line
  bool complete() const { return due > 0 && sent == due; }
};

class Port {
 public:
  explicit Port(std::unique_ptr<Backend> backend = CreateBackend());
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Opens portName ("COM3") and configures it from settings ("2400,n,8,1").
  // On any failure it shows the message of the failing step, leaves no port
  // open and returns false.
  bool open(const QString& portName, const QString& settings);

  // The same for a device given by its path rather than by a port name
  // ("/dev/pts/4", a /dev/serial/by-id/ link; a path without a leading "/"
  // names one under /dev, as a [Ports] value does). The path stands in for
  // the port name in the messages; every check of open() applies.
  bool openDevice(const QString& device, const QString& settings);

  // Converts the frame text into the buffer and writes it to the open port
  // in one write.
  WriteCount write(QStringView frameText);

  // Up to 255 received bytes, one Latin-1 character per byte; the empty text
  // when nothing arrived within the read time-outs or the read failed.
  QString read();

  // Waits, within a bound, until the bytes written so far have left.
  void flush();

  // Closes the open port; does nothing when none is open.
  void close();

  // The native handle of the open port, or -1.
  qintptr handle() const { return m_backend->handle(); }

  const PortBufferArray& buffer() const { return m_buffer; }
  const PortFailure& lastFailure() const { return m_failure; }

  // Longest time a write of count bytes may take at the open port's line
  // settings (or at 2400,n,8,1 when none is open).
  int writeBoundMs(int count) const { return WriteBoundMs(count, m_timeouts, m_line); }

  const Backend& backend() const { return *m_backend; }
  // What a write asks to learn whether to stop (Backend::setInterruption).
  void setInterruption(std::function<bool()> interrupted) { m_backend->setInterruption(std::move(interrupted)); }
  // Closes the port and puts another backend under it (tests).
  void setBackend(std::unique_ptr<Backend> backend);

 private:
  bool openAt(const QString& portName, const QString& device, bool byDevice, const QString& settings);
  bool failConfiguration(PortFailure::Cause cause, const QString& text, int error);

  std::unique_ptr<Backend> m_backend;
  PortBufferArray m_buffer{};
  CommTimeouts m_timeouts = PortTimeouts;
  LineSettings m_line = DefaultLine;
  PortFailure m_failure;
};

// The module's one port.
Port& ModulePort();

bool OpenPort(const QString& portName, const QString& settings);
bool OpenDevice(const QString& device, const QString& settings);

// Returns how many bytes reached the line, 0 when the text does not convert
// or no port is open.
qint16 WritePort(const QString& frameText);

// WritePort with the number of bytes that were due as well.
WriteCount WriteFrame(const QString& frameText);

QString ReadPort();
void FlushPort();
void ClosePort();

qintptr PortHandle();
const PortBufferArray& PortBuffer();
const PortFailure& LastPortFailure();

}  // namespace serial
