#include "SerialPort.h"

#include <cerrno>

#include "host/MsgBox.h"
#include "serial/PortMap.h"

namespace serial {

Port::Port(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

Port::~Port() { close(); }

void Port::setBackend(std::unique_ptr<Backend> backend) {
  close();
  m_backend = std::move(backend);
}

bool Port::failConfiguration(PortFailure::Cause cause, const QString& text, int error) {
  m_failure.cause = cause;
  m_failure.error = error;
  host::MsgBox(text + QStringLiteral(" Error: ") + QString::number(error), host::vbOKOnly,
               DescribeCause(m_failure));
  m_backend->close();
  return false;
}

bool Port::open(const QString& portName, const QString& settings) {
  return openAt(portName, DevicePath(portName), false, settings);
}

bool Port::openDevice(const QString& device, const QString& settings) {
  return openAt(device, device.isEmpty() ? QString() : DeviceOfEntry(device), true, settings);
}

bool Port::openAt(const QString& portName, const QString& device, bool byDevice, const QString& settings) {
  // Callers open only with no port open; should one still be, it is closed
  // rather than leaked with its lock.
  close();
  m_failure = PortFailure{};
  m_failure.portName = portName;
  m_failure.settings = settings;

  // Step 1: the device, exclusively.
  m_failure.device = device;
  m_failure.byDevice = byDevice;
  bool opened = false;
  if (m_failure.device.isEmpty()) {
    m_failure.cause = PortFailure::Cause::NoMapping;
    m_failure.error = ENOENT;
  } else {
    opened = m_backend->open(m_failure.device, m_failure);
  }
  // Step 2.
  if (!opened) {
    // The box says what the user can check; its details say what the
    // system found, for the technician who opens them.
    host::MsgBox(QStringLiteral("Com Порт ") + portName +
                     QStringLiteral(" не доступен. Проверьте правильность выбора COM порта!"),
                 host::vbExclamation, DescribeCause(m_failure));
    return false;
  }

  // Step 3.
  if (const int error = m_backend->setTimeouts(PortTimeouts)) {
    return failConfiguration(PortFailure::Cause::NotATerminal,
                             QStringLiteral("Unable to set timeouts for port ") + portName, error);
  }
  m_timeouts = PortTimeouts;

  // Step 4: our own parser in place of the system's.
  const std::optional<LineSettings> line = ParseLineSettings(settings);
  if (!line) {
    return failConfiguration(PortFailure::Cause::BadSettings,
                             QStringLiteral("Unable to build Comm DCB ") + settings,
                             m_backend->invalidSettingsError());
  }

  // Step 5.
  if (const int error = m_backend->setLine(*line)) {
    return failConfiguration(PortFailure::Cause::SettingsRefused,
                             QStringLiteral("Unable to set Comm DCB ") + settings, error);
  }
  m_line = *line;
  return true;
}

WriteCount Port::write(QStringView frameText) {
  m_failure = m_failure.samePort();
  m_failure.conversion = ConvertFrameText(frameText, m_buffer);
  const FrameConversion& conversion = m_failure.conversion;
  if (!conversion.ok()) {
    m_failure.cause = PortFailure::Cause::ConversionFailed;
    m_failure.error = EINVAL;
    return {};
  }
  const WriteCount nothing{conversion.count, 0};
  if (m_backend->handle() == -1) {
    m_failure.cause = PortFailure::Cause::NotOpen;
    m_failure.error = EBADF;
    return nothing;
  }
  if (conversion.count == 0)
    return nothing;
  const WriteResult result = m_backend->write(m_buffer.data(), conversion.count, writeBoundMs(conversion.count),
                                              LineTimeMs(conversion.count, m_line));
  m_failure.accepted = result.accepted;
  m_failure.cause = result.cause;
  m_failure.error = result.error;
  return {conversion.count, result.sent};
}

QString Port::read() {
  if (m_backend->handle() == -1)
    return {};
  constexpr int maxBytes = PortBufferSize - 1;
  int error = 0;
  const QByteArray received = m_backend->read(maxBytes, m_timeouts.ReadIntervalTimeout,
                                              ReadTotalMs(maxBytes, m_timeouts), &error);
  if (error != 0)
    return {};
  if (received.isEmpty()) {
    flush();
    return {};
  }
  std::copy(received.cbegin(), received.cend(), m_buffer.begin());
  return QString::fromLatin1(received);
}

void Port::flush() {
  if (m_backend->handle() == -1)
    return;
  const int queued = m_backend->queuedOutput();
  if (queued > 0)
    m_backend->drain(DrainBoundMs(queued, m_line));
}

void Port::close() { m_backend->close(); }

Port& ModulePort() {
  static Port port;
  return port;
}

bool OpenPort(const QString& portName, const QString& settings) { return ModulePort().open(portName, settings); }

bool OpenDevice(const QString& device, const QString& settings) {
  return ModulePort().openDevice(device, settings);
}

qint16 WritePort(const QString& frameText) { return static_cast<qint16>(ModulePort().write(frameText).sent); }

WriteCount WriteFrame(const QString& frameText) { return ModulePort().write(frameText); }

QString ReadPort() { return ModulePort().read(); }

void FlushPort() { ModulePort().flush(); }

void ClosePort() { ModulePort().close(); }

qintptr PortHandle() { return ModulePort().handle(); }

const PortBufferArray& PortBuffer() { return ModulePort().buffer(); }

const PortFailure& LastPortFailure() { return ModulePort().lastFailure(); }

}  // namespace serial
