// Port access on Windows with the communications functions: CreateFileA
// exclusively, SetCommTimeouts, BuildCommDCBA into a zeroed record,
// SetCommState, synchronous WriteFile (one for a frame, pieces for a long
// write), ReadFile, CloseHandle.
#include "Win32Serial.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cstring>

namespace serial::win32 {
namespace {

// Errors after which the port is not there any more: an adapter pulled out
// in the middle of a write.
bool deviceWentAway(DWORD error) {
  switch (error) {
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE: return true;
    default: return false;
  }
}

// GetLastError right after a failed call; some failures (BuildCommDCBA with
// a text it rejects, under Wine) leave it at 0, which must not read as
// success.
int lastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return int(error != 0 ? error : fallback);
}

}  // namespace

QString SettingsText(const LineSettings& line) {
  const char* stop = line.stopBits == StopBits::One ? "1" : line.stopBits == StopBits::OneAndHalf ? "1.5" : "2";
  return QStringLiteral("%1,%2,%3,%4")
      .arg(line.baud)
      .arg(QChar::fromLatin1(line.parity))
      .arg(line.dataBits)
      .arg(QLatin1String(stop));
}

COMMTIMEOUTS WriteTimeouts(const COMMTIMEOUTS& opened, int count, int boundMs) {
  COMMTIMEOUTS t = opened;
  const qint64 perBytes = qint64(t.WriteTotalTimeoutMultiplier) * std::max(count, 0);
  t.WriteTotalTimeoutConstant = DWORD(std::max<qint64>(t.WriteTotalTimeoutConstant, boundMs - perBytes));
  return t;
}

int PieceBytes(int size, int lineMs) {
  if (size <= 0)
    return 1;
  if (lineMs <= PieceMs)
    return size;
  return int(std::max<qint64>(1, qint64(size) * PieceMs / lineMs));
}

Win32Backend::Win32Backend(GetDefaultCommConfigFn getDefaultCommConfig)
    : m_getDefaultCommConfig(getDefaultCommConfig) {}

Win32Backend::~Win32Backend() { close(); }

bool Win32Backend::open(const QString& device, PortFailure& failure) {
  close();
  // The device name goes to the system in its ANSI code page.
  const QByteArray name = device.toLocal8Bit();
  const HANDLE handle = CreateFileA(name.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    failure.error = int(error);
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_BAD_UNIT:
      case ERROR_DEV_NOT_EXIST:
      case ERROR_DEVICE_NOT_CONNECTED:
      case ERROR_DEVICE_REMOVED: failure.cause = PortFailure::Cause::NoDevice; break;
      case ERROR_SHARING_VIOLATION:
      case ERROR_BUSY: failure.cause = PortFailure::Cause::InUse; break;
      case ERROR_ACCESS_DENIED: failure.cause = PortFailure::Cause::PermissionDenied; break;
      default: failure.cause = PortFailure::Cause::OpenFailed;
    }
    return false;
  }
  m_handle = handle;
  return true;
}

int Win32Backend::setTimeouts(const CommTimeouts& timeouts) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = DWORD(timeouts.ReadIntervalTimeout);
  t.ReadTotalTimeoutMultiplier = DWORD(timeouts.ReadTotalTimeoutMultiplier);
  t.ReadTotalTimeoutConstant = DWORD(timeouts.ReadTotalTimeoutConstant);
  t.WriteTotalTimeoutMultiplier = DWORD(timeouts.WriteTotalTimeoutMultiplier);
  t.WriteTotalTimeoutConstant = DWORD(timeouts.WriteTotalTimeoutConstant);
  if (!SetCommTimeouts(m_handle, &t))
    return lastErrorOr(ERROR_INVALID_HANDLE);
  m_timeouts = t;
  return 0;
}

int Win32Backend::setLine(const LineSettings& line) {
  // Every field zero, the length set: only the parser fills the record, so
  // flow control stays off and the modem lines are as the parser leaves them.
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  const QByteArray text = SettingsText(line).toLatin1();
  if (!BuildCommDCBA(text.constData(), &dcb))
    return lastErrorOr(ERROR_INVALID_PARAMETER);
  if (!SetCommState(m_handle, &dcb))
    return lastErrorOr(ERROR_INVALID_PARAMETER);
  return 0;
}

WriteResult Win32Backend::write(const std::uint8_t* data, int size, int boundMs, int lineMs,
                                const Interruption& interrupted) {
  WriteResult result;
  if (m_handle == INVALID_HANDLE_VALUE) {
    result.cause = PortFailure::Cause::WriteFailed;
    result.error = ERROR_INVALID_HANDLE;
    return result;
  }
  auto failed = [&](DWORD error) {
    result.error = int(error);
    result.cause = deviceWentAway(error) ? PortFailure::Cause::DeviceGone : PortFailure::Cause::WriteFailed;
  };
  auto stopped = [&] {
    if (!interrupted || !interrupted())
      return false;
    result.cause = PortFailure::Cause::Interrupted;
    result.error = ERROR_OPERATION_ABORTED;
    return true;
  };
  // A synchronous WriteFile cannot be stopped from this thread once it
  // waits, so the bytes go in pieces, each with its own time limit, and a
  // request to stop is looked at between two of them.
  const QDeadlineTimer deadline(boundMs);
  const int piece = PieceBytes(size, lineMs);
  const int pieceLineMs = lineMs > 0 && size > 0 ? int((qint64(lineMs) * piece + size - 1) / size) : 0;
  while (result.accepted < size && !stopped()) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0)
      break;
    const int count = std::min(piece, size - result.accepted);
    const int limit = int(std::min<qint64>(left, pieceLineMs + PieceMs));
    COMMTIMEOUTS forThePiece = WriteTimeouts(m_timeouts, count, limit);
    // Without its time limit the write could wait for a stalled line for
    // ever: a limit that cannot be set means no write.
    if (!SetCommTimeouts(m_handle, &forThePiece)) {
      failed(lastErrorOr(ERROR_INVALID_HANDLE));
      break;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(m_handle, data + result.accepted, DWORD(count), &written, nullptr);
    const DWORD error = ok ? 0 : GetLastError();
    result.accepted += int(written);
    if (!ok) {
      failed(error);
      break;
    }
  }
  if (!SetCommTimeouts(m_handle, &m_timeouts) && result.cause == PortFailure::Cause::None)
    failed(lastErrorOr(ERROR_INVALID_HANDLE));

  // A driver that hands the bytes on before they are out still holds them
  // in its queue: wait for it, within what is left of the bound.
  int queued = queuedOutput();
  while (queued > 0 && !deadline.hasExpired() && result.cause != PortFailure::Cause::Interrupted && !stopped()) {
    Sleep(1);
    queued = queuedOutput();
  }
  result.sent = std::max(0, result.accepted - std::max(queued, 0));

  if (result.cause == PortFailure::Cause::None && result.sent < size) {
    // The time limit ends a write with fewer bytes and no error.
    result.cause = PortFailure::Cause::WriteTimedOut;
    result.error = ERROR_TIMEOUT;
  }
  return result;
}

QByteArray Win32Backend::read(int maxBytes, int intervalMs, int totalMs, int* error) {
  *error = 0;
  if (m_handle == INVALID_HANDLE_VALUE) {
    *error = ERROR_INVALID_HANDLE;
    return {};
  }
  // The time-outs set at opening give these bounds already; others are set
  // for this one read.
  const bool asOpened = DWORD(intervalMs) == m_timeouts.ReadIntervalTimeout &&
                        qint64(m_timeouts.ReadTotalTimeoutMultiplier) * maxBytes +
                                m_timeouts.ReadTotalTimeoutConstant ==
                            totalMs;
  if (!asOpened) {
    COMMTIMEOUTS t = m_timeouts;
    t.ReadIntervalTimeout = DWORD(intervalMs);
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = DWORD(totalMs);
    // totalMs 0 with every other field 0 but the interval would wait for
    // the first byte; MAXDWORD as the interval returns at once instead.
    if (totalMs <= 0) {
      t.ReadIntervalTimeout = MAXDWORD;
      t.ReadTotalTimeoutConstant = 0;
    }
    if (!SetCommTimeouts(m_handle, &t)) {
      *error = lastErrorOr(ERROR_INVALID_HANDLE);
      return {};
    }
  }
  QByteArray bytes(maxBytes, Qt::Uninitialized);
  DWORD got = 0;
  if (!ReadFile(m_handle, bytes.data(), DWORD(maxBytes), &got, nullptr))
    *error = lastErrorOr(ERROR_READ_FAULT);
  if (!asOpened && !SetCommTimeouts(m_handle, &m_timeouts) && *error == 0)
    *error = lastErrorOr(ERROR_INVALID_HANDLE);
  bytes.truncate(int(got));
  return bytes;
}

int Win32Backend::queuedOutput() {
  if (m_handle == INVALID_HANDLE_VALUE)
    return -1;
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(m_handle, &errors, &status))
    return -1;
  return int(status.cbOutQue);
}

// FlushFileBuffers would wait for the queue without a bound, as long as a
// stalled line keeps it full; the queue is watched instead.
void Win32Backend::drain(int boundMs) {
  const QDeadlineTimer deadline(boundMs);
  while (queuedOutput() > 0 && !deadline.hasExpired())
    Sleep(1);
}

void Win32Backend::close() {
  if (m_handle == INVALID_HANDLE_VALUE)
    return;
  // What is still queued now is stuck; closing must not wait for it. Only
  // then: a purge also drops bytes that are written but still on their way
  // to the other end (of a pseudo-terminal under Wine, for one).
  if (queuedOutput() > 0)
    PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR);
  CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
}

qintptr Win32Backend::handle() const {
  return m_handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<qintptr>(m_handle);
}

}  // namespace serial::win32

namespace serial {

std::unique_ptr<Backend> CreateBackend() { return std::make_unique<win32::Win32Backend>(); }

}  // namespace serial
