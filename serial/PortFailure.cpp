/*
 * Turns a PortFailure record into text for the user: one cause line, and the message boxes that
 * carry it as their details. FailureMessages asks DescribeCause for the line, then duringOpen()
 * decides between one box for a failed write and two for a failed open. DescribeCause lets the
 * backend word the line first and otherwise picks a text by cause, asking the backend for what the
 * record lacks. Nothing is kept between calls, and the device is looked at when the text is made,
 * so its state may have changed since the failure.
 */
#include "PortFailure.h"

#include <cerrno>

#include "serial/Backend.h"
#include "serial/PortDiscovery.h"

namespace serial {
namespace {

QString unmappedName(const PortFailure& f, const Backend& backend) {
  // The probe gives the source of the mapping. The empty name is tested before that source, so
  // that it gets the advice to pick a port and not a complaint about the name "".
  const PortProbe probe = Probe(f.portName, backend);
  if (f.portName.isEmpty())
    return QStringLiteral("no port chosen: pick one of the ports present (COM1, COM2, ...)");
  if (probe.source == PortMapping::Source::NotAPortName)
    return QStringLiteral("\"%1\" is not a port name: use COM1, COM2, ... (upper case, no leading zero)")
        .arg(f.portName);
  // Mapped a second time because the probe's result does not carry the name of the settings file,
  // which the next text shows.
  const PortMapping mapping = MapPortName(f.portName);
  // Reached only for a name without a device, so a mapping that comes from the settings means that
  // the entry is there but empty.
  if (probe.source == PortMapping::Source::Settings)
    return QStringLiteral("%1 has no device: its [Ports] entry in %2 is empty").arg(f.portName, mapping.file);
  return QStringLiteral(
             "%1 has no device: only COM1 to COM20 have built-in ones; map it with "
             "'kalden ports map %1 DEVICE'")
      .arg(f.portName);
}

}  // namespace

// Each cause is listed and there is no default, so a compiler that warns about unhandled
// enumerators points here when one is added. The answer also sets how many boxes FailureMessages
// returns.
bool PortFailure::duringOpen() const {
  switch (cause) {
    case Cause::NoMapping:
    case Cause::NoDevice:
    case Cause::PermissionDenied:
    case Cause::InUse:
    case Cause::OpenFailed:
    case Cause::NotATerminal:
    case Cause::BadSettings:
    case Cause::SettingsRefused: return true;
    case Cause::None:
    case Cause::ConversionFailed:
    case Cause::NotOpen:
    case Cause::DeviceGone:
    case Cause::WriteTimedOut:
    case Cause::WriteFailed:
    case Cause::Interrupted: return false;
  }
  return false;
}

QString DescribeConversion(const protocol::TextConversion& c) {
  using Failure = protocol::TextConversion::Failure;
  switch (c.failure) {
    case Failure::None: return {};
    // 255 pieces convert; the 256th is the one that overflows.
    case Failure::Overflow: return QStringLiteral("the frame text gives more than 255 bytes");
    case Failure::NotHex:
      // For "D0 g1" the line names piece "g1" at offset 3, counted in characters of the text and
      // not in bytes.
      return QStringLiteral("piece \"%1\" at offset %2 is not upper-case hexadecimal")
          .arg(c.failedPiece)
          .arg(c.failedAt);
  }
  return {};
}

QString DescribeCause(const PortFailure& f, const Backend& backend) {
  using Cause = PortFailure::Cause;
  // A backend without words of its own returns an empty line, and the shared texts below apply.
  if (const QString line = backend.causeLine(f); !line.isEmpty())
    return line;
  const QString& device = f.device;
  switch (f.cause) {
    case Cause::NoMapping:
      if (f.byDevice)
        return QStringLiteral("no device given");
      return unmappedName(f, backend);
    case Cause::NoDevice: {
      // Tested in order: a path that is missing, one that is no serial line, and last one that
      // seems fine now, where only the recorded error number can explain the failure.
      const DevicePresence presence = backend.probe(device);
      // Something that is not a serial line (/dev/null, /dev/tty) counts as
      // no device at all, and says what it is.
      QString notALine = presence.exists && !presence.present ? presence.whyNot : QString();
      // A device can look present to the probe and still have refused terminal calls during the
      // open. ENOTTY tells that apart from a port where nothing answers.
      if (presence.present && f.error == ENOTTY)
        notALine = QStringLiteral("not a serial line");
      // A port opened by its path has no name, so these texts leave out the mapping.
      if (f.byDevice) {
        if (!presence.exists)
          return QStringLiteral("no such device: %1 does not exist").arg(device);
        if (!notALine.isEmpty())
          return QStringLiteral("no such device: %1: %2").arg(device, notALine);
        return QStringLiteral("no such device: nothing answers at %1 (%2)")
            .arg(device, backend.errorText(f.error));
      }
      if (!presence.exists)
        return QStringLiteral(
                   "no such device: %1 maps to %2, which does not exist (adapter unplugged? "
                   "see 'kalden ports --verbose')")
            .arg(f.portName, device);
      if (!notALine.isEmpty())
        return QStringLiteral("no such device: %1 maps to %2: %3 (see 'kalden ports --verbose')")
            .arg(f.portName, device, notALine);
      return QStringLiteral(
                 "no such device: %1 maps to %2, but no device answers there (%3; "
                 "see 'kalden ports --verbose')")
          .arg(f.portName, device, backend.errorText(f.error));
    }
    case Cause::PermissionDenied: return backend.accessAdvice(device);
    case Cause::InUse: {
      if (f.leftExclusive)
        return QStringLiteral(
                   "%1 was left exclusive by a program that has ended; no process holds it: ending the "
                   "program at its other end (a virtual board) frees it, or a send run as root clears it")
            .arg(device);
      // Both are needed, since a holder known by its flock has a pid but no lock file; that case
      // goes on to holderOf() below.
      if (f.holderPid > 0 && !f.lockFile.isEmpty())
        return QStringLiteral("%1 is held by another process (pid %2, lock file %3)")
            .arg(device)
            .arg(f.holderPid)
            .arg(f.lockFile);
      const qint64 pid = backend.holderOf(device);
      if (pid > 0)
        return QStringLiteral("%1 is held by another process (pid %2)").arg(device).arg(pid);
      return QStringLiteral("%1 is held by another process").arg(device);
    }
    case Cause::OpenFailed: return QStringLiteral("cannot open %1: %2").arg(device, backend.errorText(f.error));
    case Cause::NotATerminal:
      if (f.byDevice)
        return QStringLiteral("%1 is not a serial device").arg(device);
      return QStringLiteral("%1 maps to %2, which is not a serial device").arg(f.portName, device);
    case Cause::BadSettings:
    case Cause::SettingsRefused:
      return QStringLiteral("%1 does not take the line settings %2").arg(device, f.settings);
    case Cause::DeviceGone:
      return QStringLiteral("%1 went away during the write (unplugged, or the other end closed)").arg(device);
    case Cause::WriteTimedOut:
      return QStringLiteral("%1 did not send the bytes in time (output stopped or the device is stuck)")
          .arg(device);
    case Cause::Interrupted:
      return QStringLiteral("the write to %1 was stopped: the program was asked to end").arg(device);
    case Cause::ConversionFailed:
      // A conversion that succeeded has no reason to give, and the prefix alone would end in a
      // bare colon.
      if (f.conversion.ok())
        return {};
      return QStringLiteral("the frame text cannot be converted: ") + DescribeConversion(f.conversion);
    case Cause::WriteFailed:
      return QStringLiteral("writing to %1 failed: %2").arg(device, backend.errorText(f.error));
    // None and NotOpen end here with an empty line, as would a new cause without a case of its
    // own.
    default: return {};
  }
}

QList<PortMessage> FailureMessages(const PortFailure& f, const Backend& backend) {
  using Cause = PortFailure::Cause;
  using ShownBy = PortMessage::ShownBy;
  // Made once, before the choice of boxes, so that both boxes of a failed open show the same
  // details and the backend is asked once.
  const QString cause = DescribeCause(f, backend);
  // Cause None takes this path too and gives a box saying that nothing was sent, so call this only
  // after a real failure.
  if (!f.duringOpen())
    return {{ShownBy::SendAction, f.portName + QStringLiteral(" Данные не отправлены"), true, cause}};
  // With error 22 and settings "2400,n,8,1", the BadSettings box reads "Unable to build Comm DCB
  // 2400,n,8,1 Error: 22".
  const QString error = QStringLiteral(" Error: ") + QString::number(f.error);
  PortMessage step{ShownBy::OpenPort, {}, false, cause};
  switch (f.cause) {
    case Cause::NotATerminal:
      step.text = QStringLiteral("Unable to set timeouts for port ") + f.portName + error;
      break;
    case Cause::BadSettings: step.text = QStringLiteral("Unable to build Comm DCB ") + f.settings + error; break;
    case Cause::SettingsRefused: step.text = QStringLiteral("Unable to set Comm DCB ") + f.settings + error; break;
    default:
      // The box says what the user can check; its details say what the
      // system found, for the technician who opens them.
      step.text = QStringLiteral("Com Порт ") + f.portName +
                  QStringLiteral(" не доступен. Проверьте правильность выбора COM порта!");
      step.exclamation = true;
  }
  return {step, {ShownBy::SendAction, f.portName + QStringLiteral(" Порт не доступен"), false, cause}};
}

}  // namespace serial
