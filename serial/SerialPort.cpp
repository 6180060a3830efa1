#include "SerialPort.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <termios.h>
#include <unistd.h>

#include "host/MsgBox.h"
#include "serial/PortMap.h"
#include "serial/PosixSerial.h"

namespace serial {
namespace {

// Module state: one port at a time, and the buffer shared by write and read.
int g_portHandle = -1;
PortBufferArray g_portBuffer{};
CommTimeouts g_timeouts = PortTimeouts;
posix::LineSettings g_line{2400, B2400, 'n', 8, posix::StopBits::One};
// Whether the open port drives a real line whose bytes take time to leave.
bool g_hasLine = true;
PortFailure g_failure;

void fail(PortFailure::Cause cause, int error) {
  g_failure.cause = cause;
  g_failure.error = error;
}

PortFailure::Cause causeOfOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:  // a legacy UART node with no chip behind it opens with EIO
      return PortFailure::Cause::NoDevice;
    case EACCES:
    case EPERM: return PortFailure::Cause::PermissionDenied;
    case EBUSY: return PortFailure::Cause::InUse;
    default: return PortFailure::Cause::OpenFailed;
  }
}

bool failConfiguration(PortFailure::Cause cause, const QString& text, int error) {
  fail(cause, error);
  host::MsgBox(text + QStringLiteral(" Error: ") + QString::number(error), host::vbOKOnly);
  posix::CloseExclusive(g_portHandle);
  g_portHandle = -1;
  return false;
}

}  // namespace

bool OpenPort(const QString& portName, const QString& settings) {
  g_failure = PortFailure{};
  g_failure.portName = portName;
  // Callers open only with no port open; should one still be, it is closed
  // rather than leaked with its lock.
  ClosePort();

  // Step 1: the device, exclusively.
  const QString device = DevicePath(portName);
  g_failure.device = device;
  int fd = -1;
  if (device.isEmpty()) {
    fail(PortFailure::Cause::NoMapping, ENOENT);
  } else if (const auto holder = posix::FindLockHolder(device)) {
    fail(PortFailure::Cause::InUse, EBUSY);
    g_failure.holderPid = holder->pid;
    g_failure.lockFile = holder->lockFile;
  } else {
    fd = posix::OpenExclusive(device);
    if (fd < 0) {
      const int error = errno;
      fail(causeOfOpenError(error), error);
    }
  }
  // Step 2.
  if (fd < 0) {
    host::MsgBox(QStringLiteral("Com Порт ") + portName +
                     QStringLiteral(" не доступен. Проверьте правильность выбора COM порта!"),
                 host::vbExclamation);
    g_portHandle = -1;
    return false;
  }
  g_portHandle = fd;
  g_hasLine = !posix::IsPseudoTerminal(fd);

  // Step 3: the time-outs belong to a terminal; anything else is refused
  // here, before a byte could be written to it.
  termios current{};
  if (::tcgetattr(fd, &current) != 0) {
    const int error = errno;  // taken at once, before anything else can touch it
    return failConfiguration(PortFailure::Cause::NotATerminal,
                             QStringLiteral("Unable to set timeouts for port ") + portName, error);
  }
  g_timeouts = PortTimeouts;

  // Step 4: our own parser in place of the system's.
  const std::optional<posix::LineSettings> line = posix::ParseLineSettings(settings);
  if (!line) {
    return failConfiguration(PortFailure::Cause::BadSettings,
                             QStringLiteral("Unable to build Comm DCB ") + settings, EINVAL);
  }

  // Step 5: apply, then read back: a terminal may quietly keep its own
  // value for a flag it does not support.
  termios wanted = current;
  posix::ApplyLineSettings(wanted, *line);
  termios actual{};
  int error = 0;
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0)
    error = errno;
  else if (::tcgetattr(fd, &actual) != 0)
    error = errno;
  else if (!posix::TerminalTook(wanted, actual))
    error = EINVAL;
  if (error != 0) {
    return failConfiguration(PortFailure::Cause::SettingsRefused,
                             QStringLiteral("Unable to set Comm DCB ") + settings, error);
  }
  g_line = *line;
  return true;
}

int WriteBoundMs(int count) {
  // The time-outs allow 10 + n ms for handing the bytes over; at 2400 baud
  // a frame needs 34 ms on the line, so twice its line time and 50 ms for
  // the latency of USB adapters are added, and a whole frame goes out.
  return g_timeouts.WriteTotalTimeoutConstant + g_timeouts.WriteTotalTimeoutMultiplier * count +
         2 * posix::LineTimeMs(count, g_line) + 50;
}

qint16 WritePort(const QString& frameText) {
  g_failure.cause = PortFailure::Cause::None;
  g_failure.error = 0;
  g_failure.accepted = 0;
  const FrameConversion conversion = ConvertFrameText(frameText, g_portBuffer);
  g_failure.conversion = conversion;
  if (!conversion.ok()) {
    fail(PortFailure::Cause::ConversionFailed, EINVAL);
    return 0;
  }
  if (g_portHandle < 0) {
    fail(PortFailure::Cause::NotOpen, EBADF);
    return 0;
  }
  if (conversion.count == 0)
    return 0;
  const posix::WriteResult result =
      posix::WriteAndDrain(g_portHandle, reinterpret_cast<const char*>(g_portBuffer.data()),
                           conversion.count, WriteBoundMs(conversion.count),
                           // Without a wire there is no line time to wait for.
                           g_hasLine ? posix::LineTimeMs(conversion.count, g_line) : 0);
  g_failure.accepted = result.accepted;
  if (result.hungUp)
    fail(PortFailure::Cause::DeviceGone, result.error);
  else if (result.error == ETIMEDOUT)
    fail(PortFailure::Cause::WriteTimedOut, result.error);
  else if (result.error != 0)
    fail(PortFailure::Cause::WriteFailed, result.error);
  return static_cast<qint16>(result.sent);
}

QString ReadPort() {
  if (g_portHandle < 0)
    return {};
  constexpr int maxBytes = PortBufferSize - 1;
  const int total = g_timeouts.ReadTotalTimeoutMultiplier * maxBytes + g_timeouts.ReadTotalTimeoutConstant;
  int error = 0;
  const QByteArray received =
      posix::ReadBounded(g_portHandle, maxBytes, g_timeouts.ReadIntervalTimeout, total, &error);
  if (error != 0)
    return {};
  if (received.isEmpty()) {
    FlushPort();
    return {};
  }
  std::copy(received.cbegin(), received.cend(), g_portBuffer.begin());
  return QString::fromLatin1(received);
}

void FlushPort() {
  if (g_portHandle < 0)
    return;
  const int queued = posix::QueuedOutput(g_portHandle);
  if (queued > 0)
    posix::DrainBounded(g_portHandle, 2 * posix::LineTimeMs(queued, g_line) + 50);
}

void ClosePort() {
  if (g_portHandle < 0)
    return;
  posix::CloseExclusive(g_portHandle);
  g_portHandle = -1;
}

int PortHandle() { return g_portHandle; }

const PortBufferArray& PortBuffer() { return g_portBuffer; }

const PortFailure& LastPortFailure() { return g_failure; }

}  // namespace serial
