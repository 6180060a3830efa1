// The operating system's side of a serial port. The port object (SerialPort.h)
// holds everything that is the same on every platform: the name-to-device
// map, the settings text, the time bounds, the frame text conversion, the
// failure causes and the message texts. A backend provides only the calls
// below, for one device at a time; exactly one implementation is built per
// platform (PosixSerial.cpp and PosixProbe.cpp on POSIX, Win32Serial.cpp
// and Win32Probe.cpp on Windows), chosen in
// serial/CMakeLists.txt, and CreateBackend() returns it.
//
// A backend must provide:
// - open(): open the device for reading and writing, exclusively (no other
//   program may open it while we hold it), without waiting for a carrier;
//   on failure fill the cause, the error number and, where it can tell, the
//   holder;
// - setTimeouts() and setLine(): configure the open device, returning 0 or
//   the platform's error number; setLine() fails when the device did not
//   take every setting;
// - write(): hand the bytes over and wait until they have left, never
//   longer than the bound; read(): what arrives within its bounds;
//   queuedOutput() and drain(): what is still to leave, and a bounded wait
//   for it;
// - close(): give up the reservation and close, discarding queued output so
//   that closing cannot wait, and do nothing when no device is open;
//   handle(): the native handle, or -1 when none is open; hungUp(): whether
//   the open device went away, asked without waiting;
// - probe(): whether a device is present, without opening it, and why not;
//   errorText(), holderOf() and accessAdvice(): details for the line that
//   says why an open failed; mayOpen(), where the platform can tell
//   without opening: whether the device's permissions let the user in;
// - adapterName(), where the platform can tell: the maker and model of the
//   adapter behind a device, for the port list's tooltip;
// - BuiltInDevice(), DeviceOfEntry() and PortsComeFromSettings() (PortMap.h):
//   how the platform names the device of COMn and of a [Ports] value, and
//   whether it reads [Ports] at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>

#include "serial/LineSettings.h"
#include "serial/PortFailure.h"

namespace serial {

// Asked by a write that waits whether to stop; empty for never.
using Interruption = std::function<bool()>;

struct WriteResult {
  int accepted = 0;  // taken by the driver
  int sent = 0;      // accepted and no longer queued when the wait ended
  // None, DeviceGone (hung up or unplugged), WriteTimedOut or WriteFailed.
  PortFailure::Cause cause = PortFailure::Cause::None;
  int error = 0;  // the platform's error number, or 0
};

struct DevicePresence {
  bool exists = false;   // the path names something
  bool present = false;  // and that is a serial port
  QString whyNot;        // lower case, e.g. "not a character device"; empty when present
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens device; false with failure.cause (NoDevice, PermissionDenied,
  // InUse or OpenFailed), failure.error and, for InUse, the holder filled in.
  virtual bool open(const QString& device, PortFailure& failure) = 0;
  // 0 or the error number; a device that is not a serial line fails here.
  virtual int setTimeouts(const CommTimeouts& timeouts) = 0;
  virtual int setLine(const LineSettings& line) = 0;
  // lineMs: how long the bytes need on the line at the least, for a device
  // that cannot tell when its transmitter is empty. interrupted, when set,
  // is asked while the write waits: when it says true (the user pressed
  // Ctrl+C, say), the write stops within a few milliseconds with the cause
  // Interrupted, so that the port can be released without waiting out the
  // bound.
  virtual WriteResult write(const std::uint8_t* data, int size, int boundMs, int lineMs,
                            const Interruption& interrupted) = 0;
  // Returns when maxBytes arrived, when intervalMs pass after a byte without
  // another one, or after totalMs; error is set when the read failed.
  virtual QByteArray read(int maxBytes, int intervalMs, int totalMs, int* error) = 0;
  // Bytes still queued for output, or -1 when the device cannot tell.
  virtual int queuedOutput() = 0;
  virtual void drain(int boundMs) = 0;
  virtual void close() = 0;
  virtual qintptr handle() const = 0;
  // True when no device is open or the open one hung up (unplugged, the
  // other end closed); waits for nothing.
  virtual bool hungUp() const = 0;

  // Whether device (a path the port map gave) is a serial device that is
  // present; opens and reserves nothing.
  virtual DevicePresence probe(const QString& device) const = 0;

  // For the line that says why an open failed, looked up only then: the
  // platform's text of an error number, the process that holds device (0
  // when it cannot tell), and what the user can do about a device they may
  // not open.
  virtual QString errorText(int error) const = 0;
  virtual qint64 holderOf(const QString& device) const = 0;
  virtual QString accessAdvice(const QString& device) const = 0;

  // Whether this user may open device for reading and writing, as far as
  // the system tells without opening it: false only when the device's
  // permissions keep the user out.
  virtual bool mayOpen(const QString& /*device*/) const { return true; }

  // The maker and model of the adapter behind device ("FTDI FT232R USB
  // UART"), or empty when the platform does not tell; opens nothing.
  virtual QString adapterName(const QString& /*device*/) const { return {}; }
  // A name of device that stays the same across plug-ins (on Linux its
  // /dev/serial/by-id/ link), or empty; opens nothing.
  virtual QString stableName(const QString& /*device*/) const { return {}; }

  // The whole line for a failure, in the platform's own terms, or empty
  // for the line written once for every platform (PortFailure.cpp).
  virtual QString causeLine(const PortFailure& /*failure*/) const { return {}; }

  // The platform's error number for a settings text that does not parse,
  // shown in the message ("Unable to build Comm DCB ... Error: 22").
  virtual int invalidSettingsError() const { return EINVAL; }
};

// The platform's backend, with its default settings.
std::unique_ptr<Backend> CreateBackend();

}  // namespace serial
