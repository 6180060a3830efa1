/*
 * Turns serve's command line into checked broker settings in two steps. ExpandArguments works on
 * the raw argument list: it splices in the options of the named configuration files and rewrites
 * the optional prefix of --discovery into an option of its own. ReadSettings then needs a parser
 * that has parsed the expanded list, and fills a Settings or returns the first refusal it meets.
 * Failures travel as UsageError values, so a helper's refusal is handed up unchanged. The build's
 * macros decide what the availability functions answer, and ReadSettings asks them before it
 * accepts a URL.
 */
#include "MqttOptions.h"

#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <QUrl>

#include "cli/CommandLine.h"
#include "cli/MqttPayload.h"
#include "host/IniText.h"
#include "host/SafeFile.h"

namespace serve::mqtt {
namespace {

constexpr qint64 MaxConfigBytes = 64 * 1024;
constexpr qint64 MaxPasswordBytes = 4096;

// Every refusal here is one of serve's command line.
host::Failed<cli::UsageError> refuse(const QString& message) {
  return host::Failed(cli::UsageError{message, QStringLiteral("serve")});
}

bool isTrue(const QString& v) {
  return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
         v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
         v.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

bool isFalse(const QString& v) {
  return v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
         v.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
         v.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0");
}

// A file the user named, read through the safe open; what is "the
// configuration", "the password file".
cli::UsageResult<host::SafeRead> readNamedFile(const QString& what, const QString& path, qint64 limit) {
  host::SafeRead read = host::ReadSafeFile(path, limit);
  // A missing file is tested apart from ok() because it gets its own wording; read.why explains
  // the other failures.
  if (!read.ok() || read.missing)
    return refuse(QStringLiteral("cannot read %1 \"%2\": %3")
                      .arg(what, path, read.missing ? QStringLiteral("there is no such file") : read.why));
  return read;
}

cli::UsageResult<QStringList> configArguments(const QString& path) {
  const cli::UsageResult<host::SafeRead> read = readNamedFile(QStringLiteral("the configuration"), path,
                                                              MaxConfigBytes);
  if (!read)
    return host::Failed(read.failure());
  const host::IniText ini(read->bytes);
  const QString section = QStringLiteral("serve");
  const QStringList keys = ini.keys(section);
  // Refused rather than read as no options, so a misspelt section name does not pass silently.
  if (keys.isEmpty())
    return refuse(QStringLiteral("the configuration \"%1\" has no [serve] section with settings").arg(path));
  QStringList out;
  for (const QString& key : keys) {
    // A file cannot name a further file, since the expansion reads files in one pass. A key with
    // its own dashes would come out wrong: "-site" would give "---site".
    if (key == QLatin1String("config") || key == QLatin1String("help") || key.startsWith(u'-'))
      return refuse(QStringLiteral("the configuration \"%1\" cannot set \"%2\"").arg(path, key));
    const QString value = ini.value(section, key).value_or(QString()).trimmed();
    // A flag is switched off by being absent, so a false value adds nothing. An empty value is
    // neither true nor false and gives "--key=".
    if (isFalse(value))
      continue;
    // "discovery = yes" becomes --discovery and "site = north" becomes --site=north. Name and
    // value stay in one argument, which lets ExpandArguments drop the pair by name.
    out << (isTrue(value) ? QStringLiteral("--") + key : QStringLiteral("--%1=%2").arg(key, value));
  }
  return out;
}

bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  if (host == QLatin1String("::1"))
    return true;
  // 127.0.0.0/8, written as four numbers (QUrl has made other forms of an
  // address into this one).
  const QStringList parts = host.split(u'.');
  if (parts.size() != 4 || parts[0] != QLatin1String("127"))
    return false;
  for (const QString& p : parts) {
    bool ok = false;
    if (p.toInt(&ok) > 255 || !ok)
      return false;
  }
  return true;
}

// The password in file, and a warning when others may read it too: it is
// used all the same (a refusal would stop the boards over a file's mode),
// and said once.
cli::UsageResult<QString> readPassword(const QString& file, QStringList* warnings) {
  const cli::UsageResult<host::SafeRead> read = readNamedFile(QStringLiteral("the password file"), file,
                                                              MaxPasswordBytes);
  if (!read)
    return host::Failed(read.failure());
  if (read->othersMayRead)
    *warnings
        << QStringLiteral("others may read the password file \"%1\": keep it to its owner (chmod 600)").arg(file);
  const QByteArray& bytes = read->bytes;
  // The first line; an editor's line end is no part of it.
  QByteArray line = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
  // A file holding "secret\r\n" gives "secret". Spaces are kept, as they may belong to the
  // password.
  if (line.endsWith('\r'))
    line.chop(1);
  if (line.isEmpty())
    return refuse(QStringLiteral("the password file \"%1\" is empty").arg(file));
  return QString::fromUtf8(line);
}

}  // namespace

void Options::addTo(cli::Parser& parser) {
  parser.addOptions(
      {config, mqtt, site, prefix, clientId, user, passwordFile, ca, allowPlain, discovery, discoveryPrefix});
}

// Splits the list into files and the rest, reads the files, then rewrites --discovery over the
// joined list. With site=b and topic-prefix=p in f, "serve --config f --site=a" becomes "serve
// --topic-prefix=p --site=a". Element 0 is copied as it stands, and an empty list stays empty.
cli::UsageResult<QStringList> ExpandArguments(const QStringList& arguments) {
  QStringList files;
  QStringList rest;
  QSet<QString> given;  // the options on the command line, by name
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (i > 0 && (a == QLatin1String("--config") || a == QLatin1String("-config"))) {
      if (i + 1 >= arguments.size())
        return refuse(QStringLiteral("--config needs a FILE"));
      // The increment consumes the file name too, so it is not copied to rest as an argument.
      files << arguments[++i];
    } else if (i > 0 && a.startsWith(QLatin1String("--config="))) {
      files << a.mid(9);
    } else {
      rest << a;
      if (i > 0 && a.startsWith(QLatin1String("--")))
        given << a.mid(2).section(u'=', 0, 0);
    }
  }
  // An option on the command line stands instead of the file's, also one
  // that may be repeated (--address).
  QStringList config;
  for (const QString& file : files) {
    const cli::UsageResult<QStringList> options = configArguments(file);
    if (!options)
      return host::Failed(options.failure());
    for (const QString& option : *options) {
      // The comparison is by the name before "=", so one --address on the command line drops each
      // address line of the files. Between two files nothing is dropped: their options follow each
      // other in the order the files were named.
      if (!given.contains(option.mid(2).section(u'=', 0, 0)))
        config << option;
    }
  }
  QStringList all = rest.mid(0, 1) + config + rest.mid(1);
  QStringList out;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QString& a = all[i];
    // Options declares --discovery as a flag without a value, so the prefix has to move to
    // --discovery-prefix before parsing. "discovery = ha" in a file arrives here as
    // --discovery=ha.
    if (i > 0 && a.startsWith(QLatin1String("--discovery="))) {
      out << QStringLiteral("--discovery") << QStringLiteral("--discovery-prefix=") + a.mid(12);
    } else if (i > 0 && a == QLatin1String("--discovery") && i + 1 < all.size() && !all[i + 1].startsWith(u'-')) {
      out << a << QStringLiteral("--discovery-prefix=") + all[++i];
    } else {
      out << a;
    }
  }
  return out;
}

// The URL is read first because the password and certificate checks depend on its scheme and host.
// The result has three forms: a failure, a success holding nullopt, and a success holding
// settings.
cli::UsageResult<std::optional<Settings>> ReadSettings(const QCommandLineParser& parser, const Options& o,
                                                       const QString& portName) {
  if (!parser.isSet(o.mqtt)) {
    // A broker option without --mqtt would have no effect, so it is refused instead of ignored.
    for (const QCommandLineOption* option : {&o.site, &o.prefix, &o.clientId, &o.user, &o.passwordFile, &o.ca,
                                             &o.allowPlain, &o.discovery, &o.discoveryPrefix}) {
      if (parser.isSet(*option))
        return refuse(QStringLiteral("--%1 needs --mqtt URL").arg(option->names().front()));
    }
    return std::optional<Settings>();
  }
  if (!Available())
    return refuse(
        QStringLiteral("this build has no MQTT (it was built without libmosquitto): --mqtt is not available"));

  Settings s;
  const QString given = parser.value(o.mqtt);
  const QUrl url(given, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const QString usage = QStringLiteral("invalid --mqtt \"%1\": use mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
  if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) ||
      url.host().isEmpty() || (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() ||
      url.hasFragment())
    return refuse(usage.arg(given));
  if (!url.userInfo().isEmpty())
    return refuse(
        QStringLiteral("--mqtt names no user or password: use --mqtt-user, and --mqtt-password-file or $%1")
            .arg(QLatin1String(PasswordVariable)));
  s.tls = scheme == QLatin1String("mqtts");
  if (s.tls && !TlsAvailable())
    return refuse(
        QStringLiteral("this build has no TLS (libmosquitto was built without it): mqtts:// is not available"));
  s.host = url.host();
  s.port = url.port(s.tls ? 8883 : 1883);
  // A URL without a port has taken the default by now, so this catches an explicit port 0.
  if (s.port <= 0)
    return refuse(usage.arg(given));
  s.url =
      QStringLiteral("%1://%2:%3").arg(scheme, s.host.contains(u':') ? u'[' + s.host + u']' : s.host).arg(s.port);

  const QString hostName = QSysInfo::machineHostName().isEmpty() ? QStringLiteral("localhost")
                                                                 : QSysInfo::machineHostName();
  s.portName = portName;
  s.site = parser.isSet(o.site) ? parser.value(o.site) : hostName;
  // Copied only when set, as the value of an unset option would overwrite the default in Settings
  // with an empty string.
  if (parser.isSet(o.prefix))
    s.prefix = parser.value(o.prefix);
  s.clientId = parser.isSet(o.clientId) ? parser.value(o.clientId)
                                        : QStringLiteral("kalden-%1-%2").arg(hostName, portName);
  // The default site is checked as well, since a host name is not chosen for use in a topic. Only
  // the prefix may span several levels; a slash in the site or the port name is refused.
  for (const QString& problem : {Topics::LevelRefusal(QStringLiteral("the site"), s.site),
                                 Topics::LevelRefusal(QStringLiteral("the topic prefix"), s.prefix, true),
                                 Topics::LevelRefusal(QStringLiteral("the port name"), portName)}) {
    if (!problem.isEmpty())
      return refuse(problem);
  }
  if (s.clientId.isEmpty())
    return refuse(QStringLiteral("the client id is empty"));

  s.user = parser.value(o.user);
  // The file wins: the environment variable is not consulted once --mqtt-password-file is given,
  // even if reading the file fails.
  if (parser.isSet(o.passwordFile)) {
    const cli::UsageResult<QString> password = readPassword(parser.value(o.passwordFile), &s.warnings);
    if (!password)
      return host::Failed(password.failure());
    s.password = *password;
  } else {
    s.password = qEnvironmentVariable(PasswordVariable);
  }
  // MQTT 3.1.1 does not allow a password without a user name. This also applies when the password
  // came from the environment.
  if (!s.password.isEmpty() && s.user.isEmpty())
    return refuse(QStringLiteral("a password needs --mqtt-user NAME"));
  if (!s.password.isEmpty() && !s.tls && !isLoopback(s.host) && !parser.isSet(o.allowPlain))
    return refuse(QStringLiteral("the password would cross the network readable over mqtt://%1: use mqtts://%1, "
                                 "or --mqtt-allow-plain")
                      .arg(s.host));

  if (parser.isSet(o.ca)) {
    if (!s.tls)
      return refuse(QStringLiteral("--mqtt-ca needs mqtts://"));
    s.caFile = parser.value(o.ca);
    // Only the presence of a regular file is checked here; whether it holds a usable certificate
    // is not.
    if (!QFileInfo(s.caFile).isFile())
      return refuse(QStringLiteral("--mqtt-ca \"%1\" is no file").arg(s.caFile));
  }
  s.discovery = parser.isSet(o.discovery);
  if (parser.isSet(o.discoveryPrefix))
    s.discoveryPrefix = parser.value(o.discoveryPrefix);
  // Checked even without --discovery. Slashes are allowed, so the prefix may have more than one
  // level.
  if (const QString problem = Topics::LevelRefusal(QStringLiteral("the discovery prefix"), s.discoveryPrefix,
                                                   true);
      !problem.isEmpty())
    return refuse(problem);
  return std::optional<Settings>(s);
}

#ifdef KALDEN_HAVE_MQTT
bool Available() { return true; }
#ifdef KALDEN_MQTT_NO_TLS
bool TlsAvailable() { return false; }
#else
bool TlsAvailable() { return true; }
#endif
#else
bool Available() { return false; }
bool TlsAvailable() { return false; }

// Never called: ReadSettings has refused --mqtt already.

std::unique_ptr<QObject> Join(Server&, const Settings&, QTextStream& err) {
  err << "kalden serve: this build has no MQTT" << Qt::endl;
  return nullptr;
}
#endif

}  // namespace serve::mqtt
