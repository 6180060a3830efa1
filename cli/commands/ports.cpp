/*
 * Lists the ports COM1 to COM20 and edits the user's port map. runPorts is the entry: if the word
 * right after the command is map or unmap, it leaves the work to runPortsMap, which checks the
 * name, makes the edit and, for a new device, probes it. Otherwise it probes the names one by one
 * through a single backend and prints those present, or with --verbose a line for each name. Notes
 * and passed-over map files go to the error stream, apart from the list.
 */
#include "cli/commands/Commands.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/IgnoredFileReport.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialPort.h"

namespace cli {
namespace {

// Where a mapping came from, in the verbose list.
QString sourceLabel(const serial::PortMapping& mapping, const serial::PortMapFiles& files) {
  // Only a mapping from the settings has a file worth comparing. One that matches neither the
  // user's nor the site's file is labelled as coming from [Ports].
  if (mapping.source != serial::PortMapping::Source::Settings)
    return QStringLiteral("built-in");
  if (mapping.file == files.user)
    return QStringLiteral("ports.ini");
  if (mapping.file == files.site)
    return QStringLiteral("site");
  return QStringLiteral("[Ports]");
}

// kalden ports map COMn DEVICE, kalden ports unmap COMn: one line of the
// user's port map file changes, every other line and comment stays.
ExitCode runPortsMap(bool map, const QStringList& args, QTextStream& out, QTextStream& err) {
  const QString command = map ? QStringLiteral("ports map") : QStringLiteral("ports unmap");
  Parser parser(command,
                map ? QStringLiteral("Maps the port name to the device in your port map file, keeping every "
                                     "other line of the file as it is. An empty DEVICE (\"\") means the "
                                     "name has no device.")
                    : QStringLiteral("Removes the port name from your port map file; the machine's map or "
                                     "the built-in table applies to it again."));
  // The argument counts set here are what the indexing after the parse relies on: positional[0] in
  // both cases, positional[1] for map alone.
  if (map)
    parser.takeArguments(2, QStringLiteral("ports map COMn DEVICE"),
                         QStringLiteral("ports map needs COMn and DEVICE"));
  else
    parser.takeArguments(1, QStringLiteral("ports unmap COMn"), QStringLiteral("ports unmap needs COMn"));
  if (const std::optional<ExitCode> end = parser.parseOrEnd(args, out, err))
    return *end;
  const QStringList positional = parser->positionalArguments();
  const QString& helpCommand = command;
  const QString name = positional[0];
  if (!serial::PortNumber(name))
    return ReportUsage(
        UsageError{QStringLiteral("\"%1\" is not a port name: use COM1, COM2, ... (upper case, no leading zero)")
                       .arg(name),
                   helpCommand},
        err);
  // Trimming makes a DEVICE of nothing but spaces count as empty, the same as "".
  const QString device = map ? positional[1].trimmed() : QString();
  // An empty device and no device are different edits: map COM3 "" passes an empty string, so COM3
  // is recorded as having no device, while unmap COM3 passes nullopt, which removes the entry.
  if (const auto edited = serial::EditUserPortMap(name, map ? std::optional<QString>(device) : std::nullopt);
      !edited) {
    err << "kalden: " << edited.failure() << Qt::endl;
    return ExitFailed;
  }
  // Mapped all the same: the adapter may be plugged in later.
  if (map && !device.isEmpty()) {
    // The backend is a temporary that lives only to the end of this statement. An absent device
    // brings a note but leaves the exit code at ExitOk, because the edit itself has succeeded.
    const serial::PortProbe probe = serial::Probe(name, *serial::CreateBackend());
    IgnoredFileReport(err).tell(probe.passedOver);
    if (!probe.present)
      err << "kalden: note: " << name << " maps to " << probe.device << ", which is absent now: " << probe.whyNot
          << Qt::endl;
  }
  return ExitOk;
}

ExitCode runPorts(const Command& command, const QStringList& args, QTextStream& out, QTextStream& err) {
  // The two words are joined into one first element: ports, map, COM3, DEV becomes "ports map",
  // COM3, DEV, so that map is not counted among the positional arguments. The word must come
  // directly after the command; with --verbose before it, the list's parser gets the arguments
  // unchanged.
  if (args.size() > 1 && (args[1] == QLatin1String("map") || args[1] == QLatin1String("unmap")))
    return runPortsMap(args[1] == QLatin1String("map"), QStringList{args[0] + u' ' + args[1]} + args.mid(2), out,
                       err);
  Parser parser(command);
  const QCommandLineOption verbose({"v", "verbose"},
                                   "Also show each port's device, where its mapping comes from, "
                                   "the adapter behind it, and why a port is missing.");
  parser.addOption(verbose);
  if (const std::optional<ExitCode> end = parser.parseOrEnd(args, out, err))
    return *end;
  const std::unique_ptr<serial::Backend> backend = serial::CreateBackend();
  // Each name is looked up in the same map files: a refused one is told once.
  IgnoredFileReport passedOver(err);
  if (!parser->isSet(verbose)) {
    bool any = false;
    for (int n = 1; n <= 20; ++n) {
      const serial::PortProbe probe = serial::Probe(QStringLiteral("COM%1").arg(n), *backend);
      passedOver.tell(probe.passedOver);
      if (probe.present) {
        out << probe.portName << Qt::endl;
        any = true;
      }
    }
    // On standard error, so that the list itself stays empty for a script.
    if (!any)
      err << "kalden: no serial port is present among COM1 to COM20; 'kalden ports --verbose' shows what each "
             "name maps to and why it is missing"
          << Qt::endl;
    // Finding no port is an answer and not a failure, so the exit code is the same as for a filled
    // list.
    return ExitOk;
  }
  const serial::PortMapFiles files = serial::DefaultPortMapFiles();
  // The user's file is named only when it has a path; otherwise the line starts with the site's
  // file.
  out << "Port map: " << (files.user.isEmpty() ? QString() : files.user + QStringLiteral(" (ports.ini), "))
      << files.site << " (site), [Ports] in " << files.oldStore << ", then the built-in table" << Qt::endl;
  for (int n = 1; n <= 20; ++n) {
    const QString name = QStringLiteral("COM%1").arg(n);
    const serial::PortProbe probe = serial::Probe(name, *backend);
    // The probe tells whether the device is there, the mapping which file named it. Each has its
    // own list of passed-over files, so the two are joined for the report.
    const serial::PortMapping mapping = serial::MapPortName(name, files);
    passedOver.tell(probe.passedOver + mapping.passedOver);
    QString state = probe.present ? QStringLiteral("present") : QStringLiteral("absent: ") + probe.whyNot;
    // What a user needs to map it for good: the name that survives
    // re-plugging, and what the adapter is.
    if (probe.present) {
      // The stable name is shown only when it adds something: an empty one, or one equal to the
      // device already in the line, is left out.
      const QString stable = backend->stableName(probe.device);
      if (!stable.isEmpty() && stable != probe.device)
        state += QStringLiteral("  ") + stable;
      const QString adapter = backend->adapterName(probe.device);
      if (!adapter.isEmpty())
        state += QStringLiteral("  (") + adapter + u')';
      // Present does not mean usable: an empty string here means that nothing keeps the user from
      // opening the port, any other text is the reason.
      const QString closed = serial::WhyPortIsClosedToUser(probe, *backend);
      state += closed.isEmpty() ? QStringLiteral("; you may open it")
                                : QStringLiteral("; you may not open it: ") + closed;
    }
    // leftJustified pads but does not cut. COM1 gets two spaces and COM10 one, while a device path
    // longer than 24 characters stays whole and pushes the rest of its line to the right.
    out << probe.portName.leftJustified(6)
        << (probe.device.isEmpty() ? QStringLiteral("-") : probe.device).leftJustified(24) << ' '
        << sourceLabel(mapping, files).leftJustified(9) << ' ' << state << Qt::endl;
  }
  return ExitOk;
}

}  // namespace

const Command PortsCommand{
    QStringLiteral("ports"),
    {{QStringLiteral("ports [--verbose]"), QStringLiteral("list the serial ports present among COM1 to COM20")},
     {QStringLiteral("ports map COMn DEVICE, ports unmap COMn"),
      QStringLiteral("change your port map (~/.config/kalden/ports.ini)")}},
    QStringLiteral("kalden ports: the serial ports present among COM1 to COM20.\n"
                   "kalden ports map COMn DEVICE, kalden ports unmap COMn: change your port map."),
    runPorts};

}  // namespace cli
