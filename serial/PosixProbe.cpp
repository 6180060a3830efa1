// What POSIX says about a device without opening it: how COMn names one,
// whether it is a serial line (a pseudo-terminal slave, or a terminal with
// a device behind it, and for a legacy UART node only with a chip behind
// it), who holds it and why we may not open it.
#include "PosixSerial.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "host/IniFile.h"
#include "host/Settings.h"
#include "serial/PortMap.h"

namespace serial {

QString BuiltInDevice(int number) {
  if (number >= 1 && number <= 4)
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
  if (number >= 5 && number <= 12)
    return QStringLiteral("/dev/ttyUSB%1").arg(number - 5);
  if (number >= 13 && number <= 20)
    return QStringLiteral("/dev/ttyACM%1").arg(number - 13);
  return {};
}

bool PortsComeFromSettings() { return true; }

namespace {

// A variable the map files' places come from, as it stood when they were
// last made.
struct Variable {
  const char* name;
  bool set = false;
  std::string value;
  // Compared without a copy: this runs at every open.
  bool changed() const {
    const char* now = std::getenv(name);
    return (now != nullptr) != set || (now && value != now);
  }
  void take() {
    const char* now = std::getenv(name);
    set = now != nullptr;
    value = now ? now : "";
  }
};

}  // namespace

PortMapFiles DefaultPortMapFiles() {
  // Every open asks; the places are made again only when the variables
  // they come from have changed. Per thread: serve's writer opens too.
  thread_local bool made = false;
  thread_local Variable configHome{"XDG_CONFIG_HOME", false, {}}, home{"HOME", false, {}};
  thread_local PortMapFiles files;
  if (!made || configHome.changed() || home.changed()) {
    configHome.take();
    home.take();
    const host::Result<QString, QString> folder = host::ConfigFolder();
    files = {folder ? *folder + QStringLiteral("/kalden/ports.ini") : QString(),
             QStringLiteral("/etc/kalden/ports.ini"), host::SettingsFilePath(QString::fromLatin1(host::AppName))};
    made = true;
  }
  return files;
}

host::Result<std::optional<QString>, QString> PortMapEntry(const QString& file, const QString& key) {
  const host::Result<std::shared_ptr<const host::IniText>, QString> text = host::ReadIniFile(file);
  if (!text)
    return host::Failed(text.failure());
  return (*text)->value(QStringLiteral("Ports"), key);
}

host::Result<void, QString> EditUserPortMap(const QString& portName, const std::optional<QString>& device) {
  const QString file = DefaultPortMapFiles().user;
  if (file.isEmpty()) {
    const host::Result<QString, QString> folder = host::ConfigFolder();
    return host::Failed(QStringLiteral("there is no port map file of yours: ") +
                        (folder ? QString() : folder.failure()));
  }
  const host::Result<void, QString> edited = host::EditIniFile(file, [&](host::IniText& text) {
    return device ? text.setValue(QStringLiteral("Ports"), portName, *device)
                  : text.remove(QStringLiteral("Ports"), portName);
  });
  if (!edited)
    return host::Failed(QStringLiteral("cannot change %1: %2").arg(file, edited.failure()));
  return host::Done{};
}

QString DeviceOfEntry(const QString& value) {
  // "COM7=ttyUSB3" names a device under /dev, never one relative to
  // whatever folder the program was started in.
  return value.startsWith(u'/') ? value : QStringLiteral("/dev/") + value;
}

}  // namespace serial

namespace serial::posix {
namespace {

QString groupName(gid_t gid) {
  if (const group* g = ::getgrgid(gid))
    return QString::fromLocal8Bit(g->gr_name);
  return QString::number(gid);
}

}  // namespace

bool LegacyUartFitted(const QString& name, const QString& sysfsTtyRoot) {
  QFile type(sysfsTtyRoot + u'/' + name + QStringLiteral("/type"));
  if (!type.open(QIODevice::ReadOnly))
    return false;
  bool ok = false;
  const int portType = type.read(16).trimmed().toInt(&ok);
  return ok && portType != 0;
}

DevicePresence ProbeDevice(const QString& path, const QString& sysfsTtyRoot) {
  return ProbeDevice(path, ResolvedPath(path), sysfsTtyRoot);
}

DevicePresence ProbeDevice(const QString& path, const QString& canonical, const QString& sysfsTtyRoot) {
  if (path.isEmpty())
    return {false, false, QStringLiteral("no device")};
  struct stat st {};
  if (::stat(NativePath(path).constData(), &st) != 0)
    return {false, false, QString::fromLocal8Bit(::strerror(errno)).toLower()};
  if (!S_ISCHR(st.st_mode))
    return {true, false, QStringLiteral("not a character device")};
  // The far end of a pseudo-terminal (Unix98 slaves have majors 136 to 143):
  // the virtual board's line. /dev/pts/ptmx is the master multiplexer.
  const QStringView ptsNumber = QStringView(canonical).sliced(std::min<qsizetype>(canonical.size(), 9));
  const bool ptySlave = canonical.startsWith(QLatin1String("/dev/pts/")) && !ptsNumber.isEmpty() &&
                        std::all_of(ptsNumber.begin(), ptsNumber.end(),
                                    [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (ptySlave && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143)
    return {true, true, QString()};
  // A serial line has a device behind its tty entry; /dev/tty, /dev/ptmx,
  // the consoles and tty1.. have entries without one. The entry must be
  // the node's own, or a node named ttyUSB0 with another device's numbers
  // would pass.
  const QString name = QFileInfo(canonical).fileName();
  const QString entry = sysfsTtyRoot + u'/' + name;
  QFile dev(entry + QStringLiteral("/dev"));
  const QByteArray numbers = QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)).toLatin1();
  if (name.isEmpty() || !dev.open(QIODevice::ReadOnly) || dev.read(32).trimmed() != numbers ||
      !QFileInfo::exists(entry + QStringLiteral("/device")))
    return {true, false, QStringLiteral("not a serial line")};
  // Every machine has ttyS0..ttyS31 nodes whether or not a UART is fitted;
  // sysfs tells the fitted ones by a port type other than 0 (unknown).
  static const QRegularExpression legacyUart(QStringLiteral("^ttyS[0-9]+$"));
  if (legacyUart.match(name).hasMatch() && !LegacyUartFitted(name, sysfsTtyRoot))
    return {true, false, QStringLiteral("no UART fitted behind it")};
  return {true, true, QString()};
}

QString UsbAdapterName(const QString& path, const QString& sysfsTtyRoot) {
  // A by-id link or a [Ports] alias leads to the kernel's own name.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty())
    return {};
  const QString name = QFileInfo(canonical).fileName();
  // sysfs links the tty to its device: the USB interface (ACM) or the
  // serial port below it (usb-serial); the USB device with its strings is
  // a level or two further up.
  QString folder = QFileInfo(sysfsTtyRoot + u'/' + name + QStringLiteral("/device")).canonicalFilePath();
  auto read = [&folder](const char* file) {
    QFile f(folder + u'/' + QLatin1String(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.read(256)).simplified() : QString();
  };
  for (int level = 0; level < 4 && !folder.isEmpty() && folder != QStringLiteral("/"); ++level) {
    if (QFileInfo::exists(folder + QStringLiteral("/idVendor"))) {
      const QString named = QStringList{read("manufacturer"), read("product")}.join(u' ').simplified();
      if (!named.isEmpty())
        return named;
      return QStringLiteral("USB %1:%2").arg(read("idVendor"), read("idProduct"));
    }
    folder = QFileInfo(folder).path();
  }
  return {};
}

qint64 FlockHolder(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return 0;
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly))
    return 0;
  // /proc files report no size: read them whole rather than to atEnd().
  const QByteArray id = QStringLiteral("%1:%2:%3")
                            .arg(major(st.st_dev), 2, 16, QChar(u'0'))
                            .arg(minor(st.st_dev), 2, 16, QChar(u'0'))
                            .arg(qulonglong(st.st_ino))
                            .toLatin1();
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    // "1: FLOCK ADVISORY WRITE 1234 00:1b:3 0 EOF"
    if (f.size() >= 6 && f[1] == "FLOCK" && f[5] == id)
      return f[4].toLongLong();
  }
  return 0;
}

QString ProgramOfProcess(qint64 pid, const QString& procRoot) {
  if (pid <= 0)
    return {};
  const QString folder = procRoot + u'/' + QString::number(pid) + u'/';
  // /proc files report no size: a bounded read of each.
  auto read = [&folder](const char* name) {
    QFile f(folder + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
  };
  // The command line is its words, each ended by a NUL.
  const QList<QByteArray> words = read("cmdline").split('\0');
  if (words.size() >= 2) {
    const QString command = QFileInfo(QString::fromLocal8Bit(words[0])).fileName();
    const QString first = QString::fromLocal8Bit(words[1]);
    if (command == QLatin1String("kalden") && !first.isEmpty() && !first.startsWith(u'-'))
      return command + u' ' + first;
  }
  return QString::fromLocal8Bit(read("comm")).trimmed();
}

DevicePresence PosixBackend::probe(const QString& device) const {
  return ProbeDevice(device, m_paths.sysfsTtyRoot);
}

qint64 PosixBackend::holderOf(const QString& device) const { return FlockHolder(device); }

QString PosixBackend::adapterName(const QString& device) const {
  return UsbAdapterName(device, m_paths.sysfsTtyRoot);
}

QString PosixBackend::stableName(const QString& device) const {
  const QString canonical = QFileInfo(device).canonicalFilePath();
  if (canonical.isEmpty())
    return {};
  const QFileInfoList links =
      QDir(m_paths.byIdFolder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& link : links) {
    if (link.isSymLink() && link.canonicalFilePath() == canonical)
      return link.absoluteFilePath();
  }
  return {};
}

// The same test the open's permission check makes, by the real user and
// without opening: any other refusal is left for the open to report.
bool PosixBackend::mayOpen(const QString& device) const {
  if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0)
    return true;
  return errno != EACCES && errno != EPERM;
}

// Joining the device's group helps only when that group may read and write
// it, and root's group is no answer.
QString PosixBackend::accessAdvice(const QString& device) const {
  struct stat st {};
  if (::stat(QFile::encodeName(device).constData(), &st) != 0)
    return QStringLiteral("permission denied on %1").arg(device);
  const QString group = groupName(st.st_gid);
  const bool groupMayUseIt = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (st.st_gid != 0 && groupMayUseIt)
    return QStringLiteral(
               "permission denied on %1 (group %2): add your user to the group with "
               "'sudo usermod -aG %2 $USER', then log out and in again")
        .arg(device, group);
  // Root's group may use it, but joining root's group is no way to use a
  // serial port.
  if (groupMayUseIt)
    return QStringLiteral(
               "permission denied on %1 (group %2, mode %3): joining group %2 is not the way; "
               "ask the administrator to give a group such as dialout read and write access "
               "(a udev rule), then join that group")
        .arg(device, group)
        .arg(st.st_mode & 07777, 4, 8, QChar(u'0'));
  return QStringLiteral(
             "permission denied on %1 (group %2, mode %3): its group may not read and write it; "
             "have the administrator give a group such as dialout read and write access "
             "(a udev rule), then join that group")
      .arg(device, group)
      .arg(st.st_mode & 07777, 4, 8, QChar(u'0'));
}

}  // namespace serial::posix
