/*
 * Turns a port failure into one Russian sentence. CauseText first settles the causes worded alike
 * on every platform, then either hands the rest to onWindows or picks a helper for the systems
 * where port names are mapped to devices through settings. The failure carries the cause and the
 * facts known when it arose; the helpers fill gaps by asking the backend or the file system at
 * call time, so the text can reflect a state newer than the failure. Nothing is kept between
 * calls.
 */
#include "CauseText.h"

#include <QFileInfo>
#include <cerrno>

#include "protocol/FrameText.h"
#include "serial/Backend.h"
#include "serial/PortDiscovery.h"
#include "serial/PortMap.h"

namespace {

using Cause = serial::PortFailure::Cause;

// The serial layer says why a path is no serial line in a few fixed words.
QString russianWhyNot(const QString& whyNot) {
  // The match is exact, so these literals must stay identical to the serial layer's phrases; a
  // reworded phrase simply stops being translated.
  if (whyNot == QLatin1String("no device"))
    return QStringLiteral("устройства нет");
  if (whyNot == QLatin1String("not a character device"))
    return QStringLiteral("это не символьное устройство");
  if (whyNot == QLatin1String("not a serial line"))
    return QStringLiteral("это не последовательная линия");
  if (whyNot == QLatin1String("no UART fitted behind it"))
    return QStringLiteral("за ним нет микросхемы UART");
  // An unknown reason passes through in its original words rather than being lost.
  return whyNot;
}

// The system's own text of an error number, without the full stop some
// systems end it with, so that it sits inside a sentence.
QString systemText(const serial::Backend& backend, int error) {
  QString text = backend.errorText(error).trimmed();
  // Trimming has to come first, or a trailing line break would hide the full stop. The loop
  // removes a whole run, so "Denied...\n" becomes "Denied".
  while (text.endsWith(u'.'))
    text.chop(1);
  return text;
}

// Explains why no device could be found for a name. The tests run from the least input to the
// most: nothing given, no name, a malformed name, a name whose settings line is empty, and finally
// a valid name with no mapping.
QString unmapped(const serial::PortFailure& f, const serial::Backend& backend) {
  // With a device given directly there is no port name to talk about, so this must precede the
  // name tests.
  if (f.byDevice)
    return QStringLiteral("устройство не указано");
  if (f.portName.isEmpty())
    return QStringLiteral("порт не выбран: выберите один из имеющихся портов (COM1, COM2, …)");
  const serial::PortProbe probe = serial::Probe(f.portName, backend);
  if (probe.source == serial::PortMapping::Source::NotAPortName)
    return QStringLiteral("«%1» — не имя порта: пишите COM1, COM2, … (заглавными буквами, без нулей впереди)")
        .arg(f.portName);
  // The mapping was found in a settings file but leads nowhere; a second lookup supplies that
  // file's name, so the user knows which one to edit.
  if (probe.source == serial::PortMapping::Source::Settings)
    return QStringLiteral("у %1 нет устройства: его строка в разделе [Ports] файла %2 пуста")
        .arg(f.portName, serial::MapPortName(f.portName).file);
  // Both %1 markers take the port name, so the suggested command can be copied with only the
  // device left to fill in.
  return QStringLiteral(
             "у %1 нет устройства: встроенные устройства есть только у COM1–COM20; "
             "сопоставьте его с устройством командой 'kalden ports map %1 УСТРОЙСТВО'")
      .arg(f.portName);
}

// Probes the device again to tell three situations apart: the path does not exist, it exists but
// is no serial line, or it looks right and still does not answer. Each has a wording for a device
// given directly and one for a mapped port name.
QString noDevice(const serial::PortFailure& f, const serial::Backend& backend) {
  const QString& device = f.device;
  const serial::DevicePresence presence = backend.probe(device);
  // whyNot is consulted only for a path that exists but was rejected; a missing path gets its own
  // sentence below.
  QString notALine = presence.exists && !presence.present ? russianWhyNot(presence.whyNot) : QString();
  // The probe may accept a device that the failed call refused with ENOTTY; the recorded error
  // then decides.
  if (presence.present && f.error == ENOTTY)
    notALine = QStringLiteral("это не последовательная линия");
  if (f.byDevice) {
    if (!presence.exists)
      return QStringLiteral("нет такого устройства: %1 не существует").arg(device);
    if (!notALine.isEmpty())
      return QStringLiteral("нет такого устройства: %1: %2").arg(device, notALine);
    // The probe found nothing wrong, so the system's error text is the only explanation left.
    return QStringLiteral("нет такого устройства: по адресу %1 ничего не отвечает (%2)")
        .arg(device, systemText(backend, f.error));
  }
  if (!presence.exists)
    return QStringLiteral(
               "нет такого устройства: %1 сопоставлен с %2, которого нет (адаптер отключён? "
               "см. 'kalden ports --verbose')")
        .arg(f.portName, device);
  // The three-argument arg() substitutes in one pass, so a percent sign in a device path is not
  // mistaken for a marker.
  if (!notALine.isEmpty())
    return QStringLiteral("нет такого устройства: %1 сопоставлен с %2: %3 (см. 'kalden ports --verbose')")
        .arg(f.portName, device, notALine);
  return QStringLiteral(
             "нет такого устройства: %1 сопоставлен с %2, но там не отвечает ни одно устройство "
             "(%3; см. 'kalden ports --verbose')")
      .arg(f.portName, device, systemText(backend, f.error));
}

// Who may open the device, from its owner group and mode: the group's
// name, and the command that adds the user to it when that is the way.
QString permissionDenied(const QString& device) {
  const QFileInfo info(device);
  // Without file information there is no group or mode to quote, so the sentence stops at the
  // path.
  if (!info.exists())
    return QStringLiteral("нет доступа к %1").arg(device);
  const QFile::Permissions p = info.permissions();
  // Sending advice to join the group makes sense only if the group has both rights; 0640 does not
  // qualify.
  const bool groupMayUseIt = p.testFlag(QFile::ReadGroup) && p.testFlag(QFile::WriteGroup);
  // A group id without a name in the system's database is shown as its number.
  const QString group = info.group().isEmpty() ? QString::number(info.groupId()) : info.group();
  // Builds one octal digit: read and write without execute give 4 + 2 + 0 = 6.
  auto bits = [&p](QFile::Permission r, QFile::Permission w, QFile::Permission x) {
    return (p.testFlag(r) ? 4 : 0) | (p.testFlag(w) ? 2 : 0) | (p.testFlag(x) ? 1 : 0);
  };
  // Owner rw, group rw and others nothing come out as "0660". The leading 0 is fixed text, so
  // set-id and sticky bits do not appear.
  const QString mode = QStringLiteral("0%1%2%3")
                           .arg(bits(QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner))
                           .arg(bits(QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup))
                           .arg(bits(QFile::ReadOther, QFile::WriteOther, QFile::ExeOther));
  // For a device of group dialout with mode 0660 this gives the usermod command. $USER stays
  // literal for the user's shell to expand.
  if (info.groupId() != 0 && groupMayUseIt)
    return QStringLiteral(
               "нет доступа к %1 (группа %2): добавьте себя в группу командой "
               "'sudo usermod -aG %2 $USER', затем выйдите из системы и войдите снова")
        .arg(device, group);
  // Root's group may use it, but joining root's group is no way to use a
  // serial port.
  if (groupMayUseIt)
    return QStringLiteral(
               "нет доступа к %1 (группа %2, права %3): вступать в группу %2 не нужно; попросите "
               "администратора дать группе, например dialout, право чтения и записи (правилом "
               "udev), затем вступите в эту группу")
        .arg(device, group, mode);
  // Reached for any group, root's included, that lacks read or write, as with mode 0600:
  // membership would not help, so the rights have to change first.
  return QStringLiteral(
             "нет доступа к %1 (группа %2, права %3): его группе нельзя читать и писать; попросите "
             "администратора дать группе, например dialout, право чтения и записи (правилом "
             "udev), затем вступите в эту группу")
      .arg(device, group, mode);
}

// Builds the sentence in pieces: who holds the device, then the pid and lock file if known, then
// the socket hint for one particular holder.
QString inUse(const serial::PortFailure& f, const serial::Backend& backend) {
  // Comes before the holder lookup because in this state there is no process to name.
  if (f.leftExclusive)
    return QStringLiteral(
               "%1 остался занятым после программы, которая уже завершилась; ни один процесс его "
               "не держит: его освободит завершение программы на другом его конце (виртуального "
               "табло) или отправка от имени root")
        .arg(f.device);
  // A pid recorded with the failure wins; otherwise the backend is asked now, and a result that is
  // not positive leaves the pid out.
  const qint64 pid = f.holderPid > 0 ? f.holderPid : backend.holderOf(f.device);
  QString who = f.holderProgram.isEmpty()
                    ? QStringLiteral("%1 занят другой программой").arg(f.device)
                    : QStringLiteral("%1 занят программой %2").arg(f.device, f.holderProgram);
  // The lock file is mentioned only alongside a pid.
  if (pid > 0 && !f.lockFile.isEmpty())
    who += QStringLiteral(" (pid %1, файл блокировки %2)").arg(pid).arg(f.lockFile);
  else if (pid > 0)
    who += QStringLiteral(" (pid %1)").arg(pid);
  // The port's one writer takes frames from others on its socket.
  if (f.holderProgram == QLatin1String("kalden serve"))
    who += QStringLiteral(
               "; пока он держит порт, отправляйте кадры через его сокет (по умолчанию "
               "$XDG_RUNTIME_DIR/kalden/%1.sock), строкой «frame FF D0 02 00 32 00 FA FD»")
               .arg(f.portName.isEmpty() ? QStringLiteral("COMn") : f.portName);
  return who;
}

// The piece of the frame text that does not convert, by the number of the
// byte it stands for: the operator reads the text as bytes, "FF D0 02 ...".
QString conversion(const protocol::TextConversion& c) {
  using Failure = protocol::TextConversion::Failure;
  // Each byte takes three characters, two digits and a space, so offsets 6 to 8 all belong to byte
  // 3, counted from 1.
  const qsizetype byte = c.failedAt / 3 + 1;
  switch (c.failure) {
    case Failure::None: return {};
    // The first byte too many is number 256, at offset 765: 765 / 3 + 1. The number is substituted
    // before the piece, so a marker inside the user's text is never filled in.
    case Failure::Overflow:
      return QStringLiteral(
                 "текст кадра не переводится в байты: байт %1 («%2») лишний — в кадре может быть не больше "
                 "255 байт")
          .arg(byte)
          .arg(c.failedPiece);
    case Failure::NotHex:
      return QStringLiteral(
                 "текст кадра не переводится в байты: байт %1 записан как «%2», а байт пишется двумя "
                 "шестнадцатеричными цифрами из 0–9 и заглавных A–F")
          .arg(byte)
          .arg(c.failedPiece);
  }
  return {};
}

// Windows names the port itself; the system's text says what it met.
QString onWindows(const serial::PortFailure& f, const serial::Backend& backend) {
  const QString& port = f.portName;
  switch (f.cause) {
    case Cause::NoDevice:
      return QStringLiteral("нет такого порта: %1 (%2; адаптер отключён? см. 'kalden.exe ports')")
          .arg(port, systemText(backend, f.error));
    case Cause::InUse:
      return QStringLiteral("%1 занят другой программой (%2)").arg(port, systemText(backend, f.error));
    // Leaves out the system's text, because the one refusal can mean either another program or the
    // account's rights, and the sentence names both.
    case Cause::PermissionDenied:
      return QStringLiteral(
                 "доступ к %1 запрещён: его открыла другая программа (терминал, программа "
                 "настройки) или вашей учётной записи нельзя им пользоваться; закройте другую "
                 "программу и попробуйте снова")
          .arg(port);
    case Cause::OpenFailed:
      return QStringLiteral("не удаётся открыть %1 (%2)").arg(port, systemText(backend, f.error));
    case Cause::NotATerminal:
      return QStringLiteral("%1 — не последовательный порт (%2)").arg(port, systemText(backend, f.error));
    case Cause::DeviceGone:
      return QStringLiteral("%1 пропал во время записи (адаптер отключён; %2)")
          .arg(port, systemText(backend, f.error));
    case Cause::WriteTimedOut:
      return QStringLiteral("%1 не передал байты вовремя (вывод остановлен или адаптер завис)").arg(port);
    case Cause::WriteFailed:
      return QStringLiteral("запись в %1 не удалась (%2)").arg(port, systemText(backend, f.error));
    // The causes CauseText answers before calling here also have no case; an empty text means
    // there is nothing to add.
    default: return {};
  }
}

}  // namespace

QString CauseText(const serial::PortFailure& f, const serial::Backend& backend) {
  const QString& device = f.device;
  // These causes need no platform-specific facts, so they are answered before the split below.
  switch (f.cause) {
    case Cause::NoMapping: return unmapped(f, backend);
    case Cause::ConversionFailed: return conversion(f.conversion);
    case Cause::BadSettings:
    case Cause::SettingsRefused:
      // Names what the user would recognise: the device where ports are mapped through settings,
      // the port name elsewhere.
      return QStringLiteral("%1 не принимает параметры линии %2")
          .arg(serial::PortsComeFromSettings() ? device : f.portName, f.settings);
    case Cause::Interrupted:
      return QStringLiteral("запись в %1 прервана: программу попросили завершиться")
          .arg(serial::PortsComeFromSettings() ? device : f.portName);
    default: break;
  }
  // Past this point f.device is the name to show, and the group, mode and holder lookups apply.
  if (!serial::PortsComeFromSettings())
    return onWindows(f, backend);
  switch (f.cause) {
    case Cause::NoDevice: return noDevice(f, backend);
    case Cause::PermissionDenied: return permissionDenied(device);
    case Cause::InUse: return inUse(f, backend);
    case Cause::OpenFailed:
      return QStringLiteral("не удаётся открыть %1: %2").arg(device, systemText(backend, f.error));
    case Cause::NotATerminal:
      // A mapped port names both ends, so the user can see that the mapping is what leads to the
      // wrong device.
      if (f.byDevice)
        return QStringLiteral("%1 — не последовательное устройство").arg(device);
      return QStringLiteral("%1 сопоставлен с %2, а это не последовательное устройство").arg(f.portName, device);
    case Cause::DeviceGone:
      return QStringLiteral("%1 пропал во время записи (отключён, или другой конец линии закрыт)").arg(device);
    case Cause::WriteTimedOut:
      return QStringLiteral("%1 не передал байты вовремя (вывод остановлен или устройство зависло)").arg(device);
    case Cause::WriteFailed:
      return QStringLiteral("запись в %1 не удалась: %2").arg(device, systemText(backend, f.error));
    default: return {};
  }
}
