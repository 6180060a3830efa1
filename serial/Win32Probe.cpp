// What Windows says about a port without opening it: COMn names its own
// device (\\.\COMn), a port is present when the system holds a default
// configuration for it, and the cause lines in the system's terms.
#include "Win32Serial.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "serial/PortMap.h"

namespace serial {

bool PortsComeFromSettings() { return false; }

PortMapFiles DefaultPortMapFiles() { return {}; }

host::Result<std::optional<QString>, QString> PortMapEntry(const QString& /*file*/, const QString& /*key*/) {
  return std::optional<QString>();
}

host::Result<void, QString> EditUserPortMap(const QString& /*portName*/,
                                            const std::optional<QString>& /*device*/) {
  return host::Failed(QStringLiteral("on Windows COMn names the port itself: there is no port map"));
}

// CreateFileA takes the bare names COM1 to COM9 as devices, but "COM10" and
// above only with the \\.\ prefix; without it they are file names.
QString BuiltInDevice(int number) {
  if (number < 1)
    return {};
  return QStringLiteral("\\\\.\\COM%1").arg(number);
}

QString DeviceOfEntry(const QString& value) { return value; }

}  // namespace serial

namespace serial::win32 {

QString PortNameOfDevice(const QString& device) {
  const QString prefix = QStringLiteral("\\\\.\\");
  return device.startsWith(prefix) ? device.mid(prefix.size()) : device;
}

QString ErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString message;
  if (length > 0 && text)
    message = QString::fromWCharArray(text, int(length)).simplified();
  LocalFree(text);
  // The system's sentences end in a full stop (and some in a line break);
  // here they go inside a line that goes on.
  while (message.endsWith(u'.'))
    message.chop(1);
  if (message.isEmpty())
    return QStringLiteral("error %1").arg(error);
  return QStringLiteral("error %1: %2").arg(error).arg(message);
}

DevicePresence Win32Backend::probe(const QString& device) const {
  const QByteArray name = PortNameOfDevice(device).toLocal8Bit();
  // The record is filled by the system and not read: only whether it could.
  COMMCONFIG config;
  static_assert(sizeof config == CommConfigSize);
  DWORD size = CommConfigSize;
  if (m_getDefaultCommConfig(name.constData(), &config, &size))
    return {true, true, QString()};
  return {false, false, QStringLiteral("no such port (%1)").arg(ErrorText(int(GetLastError())))};
}

QString Win32Backend::errorText(int error) const { return ErrorText(error); }

// Windows does not tell which program holds a port.
qint64 Win32Backend::holderOf(const QString&) const { return 0; }

QString Win32Backend::accessAdvice(const QString& device) const {
  return QStringLiteral(
             "access to %1 was denied: another program has it open (a terminal, a "
             "configuration tool), or your account may not use it; close the other program "
             "and try again")
      .arg(PortNameOfDevice(device));
}

// The command that lists the ports, as the user can type it: kalden.exe is
// not on the path but in the folder the programs were unpacked into.
QString PortsCommand() {
  if (QCoreApplication::instance()) {
    const QString exe = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kalden.exe"));
    if (QFileInfo(exe).isFile())
      return QStringLiteral("run 'kalden.exe ports' in %1")
          .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
  }
  return QStringLiteral("run 'kalden.exe ports' in the program's folder");
}

QString Win32Backend::causeLine(const PortFailure& f) const {
  using Cause = PortFailure::Cause;
  const QString port = f.portName;
  switch (f.cause) {
    case Cause::NoDevice:
      return QStringLiteral("no such port: %1 (%2; adapter unplugged? %3)")
          .arg(port, ErrorText(f.error), PortsCommand());
    case Cause::InUse: return QStringLiteral("%1 is used by another program (%2)").arg(port, ErrorText(f.error));
    case Cause::PermissionDenied: return accessAdvice(f.device);
    case Cause::OpenFailed: return QStringLiteral("cannot open %1 (%2)").arg(port, ErrorText(f.error));
    case Cause::NotATerminal: return QStringLiteral("%1 is not a serial port (%2)").arg(port, ErrorText(f.error));
    case Cause::BadSettings:
    case Cause::SettingsRefused:
      return QStringLiteral("%1 does not take the line settings %2").arg(port, f.settings);
    case Cause::DeviceGone:
      return QStringLiteral("%1 went away during the write (adapter unplugged; %2)").arg(port, ErrorText(f.error));
    case Cause::WriteTimedOut:
      return QStringLiteral("%1 did not send the bytes in time (output stopped or the adapter is stuck)")
          .arg(port);
    case Cause::WriteFailed: return QStringLiteral("writing to %1 failed (%2)").arg(port, ErrorText(f.error));
    default: return {};
  }
}

}  // namespace serial::win32
