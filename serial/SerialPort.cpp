#include "SerialPort.h"

#include <algorithm>
#include <cerrno>

#include "serial/PortMap.h"

namespace serial {

Port::Port(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

Port::~Port() { close(); }

void Port::setBackend(std::unique_ptr<Backend> backend) {
  close();
  m_backend = std::move(backend);
}

// For steps that fail once the device is open. The error number is already in the failure, so
// closing cannot disturb it.
Opened Port::failOpen(PortFailure failure) {
  m_backend->close();
  return host::Failed(std::move(failure));
}

Opened Port::open(const QString& portName, const QString& settings) {
  PortMapping mapping = MapPortName(portName);
  m_passedOver = std::move(mapping.passedOver);
  return openAt(portName, mapping.device, false, settings);
}

Opened Port::openDevice(const QString& device, const QString& settings) {
  m_passedOver.clear();
  // An empty path skips the lookup and stays empty, which openAt reports as NoMapping.
  return openAt(device, device.isEmpty() ? QString() : DeviceOfEntry(device), true, settings);
}

Opened Port::openAt(const QString& portName, const QString& device, bool byDevice, const QString& settings) {
  // Callers open only with no port open; should one still be, it is closed
  // rather than leaked with its lock.
  close();
  m_where = PortFailure{};
  m_where.portName = portName;
  m_where.settings = settings;
  m_where.device = device;
  m_where.byDevice = byDevice;
  // Cause and error go into this copy; m_where keeps only what was asked for.
  PortFailure failure = m_where;

  // The device, held exclusively: no other program writes between our bytes.
  if (device.isEmpty()) {
    failure.cause = PortFailure::Cause::NoMapping;
    failure.error = ENOENT;
    return host::Failed(std::move(failure));
  }
  if (!m_backend->open(device, failure))
    return host::Failed(std::move(failure));

  // The read and write time limits; a device that cannot take them is no
  // serial line (a plain file, a pipe).
  if (const int error = m_backend->setTimeouts(PortTimeouts)) {
    failure.cause = PortFailure::Cause::NotATerminal;
    failure.error = error;
    return failOpen(std::move(failure));
  }
  m_timeouts = PortTimeouts;

  // The settings text, read by our own parser in place of the system's.
  const std::optional<LineSettings> line = ParseLineSettings(settings);
  if (!line) {
    failure.cause = PortFailure::Cause::BadSettings;
    // The parser gives no system error number, so the backend supplies one.
    failure.error = m_backend->invalidSettingsError();
    return failOpen(std::move(failure));
  }

  // Speed, data bits, parity and stop bits; a device that does not take
  // them exactly is refused.
  if (const int error = m_backend->setLine(*line)) {
    failure.cause = PortFailure::Cause::SettingsRefused;
    failure.error = error;
    return failOpen(std::move(failure));
  }
  m_line = *line;
  return host::Done{};
}

Written Port::write(QStringView frameText) {
  PortFailure failure = m_where.samePort();
  failure.conversion = protocol::TextToBytes(frameText);
  const protocol::TextConversion& conversion = failure.conversion;
  std::copy(conversion.bytes.cbegin(), conversion.bytes.cend(), m_buffer.begin());
  if (!conversion.ok()) {
    failure.cause = PortFailure::Cause::ConversionFailed;
    failure.error = EINVAL;
    return host::Failed(std::move(failure));
  }
  const int count = int(conversion.bytes.size());
  failure.due = count;
  if (m_backend->handle() == -1) {
    failure.cause = PortFailure::Cause::NotOpen;
    failure.error = EBADF;
    return host::Failed(std::move(failure));
  }
  if (count == 0)
    return host::Failed(std::move(failure));
  const WriteResult result = m_backend->write(m_buffer.data(), count, writeBoundMs(count),
                                              LineTimeMs(count, m_line), m_interrupted);
  if (result.sent == count && result.cause == PortFailure::Cause::None)
    return WriteCount{count, result.sent};
  failure.accepted = result.accepted;
  failure.sent = result.sent;
  failure.cause = result.cause;
  failure.error = result.error;
  return host::Failed(std::move(failure));
}

host::Result<QByteArray, PortFailure> Port::receive(int maxBytes, int waitMs) {
  PortFailure failure = m_where.samePort();
  if (m_backend->handle() == -1) {
    failure.cause = PortFailure::Cause::NotOpen;
    failure.error = EBADF;
    return host::Failed(std::move(failure));
  }
  int error = 0;
  QByteArray received = m_backend->read(maxBytes, m_timeouts.ReadIntervalTimeout, waitMs, &error);
  // Silence is no error and gives an empty array; on an error, bytes already read are dropped.
  if (error != 0) {
    failure.cause = PortFailure::Cause::DeviceGone;
    failure.error = error;
    return host::Failed(std::move(failure));
  }
  return received;
}

QString Port::read() {
  constexpr int maxBytes = PortBufferSize - 1;
  const auto received = receive(maxBytes, ReadTotalMs(maxBytes, m_timeouts));
  if (!received)
    return {};
  if (received->isEmpty()) {
    flush();
    return {};
  }
  // Bytes past the received length stay from earlier use.
  std::copy(received->cbegin(), received->cend(), m_buffer.begin());
  return QString::fromLatin1(*received);
}

void Port::flush() {
  if (m_backend->handle() == -1)
    return;
  // The Windows backend gives -1 when it cannot tell; like 0, that means no wait.
  const int queued = m_backend->queuedOutput();
  if (queued > 0)
    m_backend->drain(DrainBoundMs(queued, m_line));
}

// m_where stays, so device() still names the last device.
void Port::close() { m_backend->close(); }

}  // namespace serial
