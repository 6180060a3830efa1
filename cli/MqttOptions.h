// serve's broker options: --mqtt URL and the rest, from the command line or
// a configuration file (--config FILE, the same options by name in its
// [serve] section), checked before anything is opened. The password comes
// from a file or the environment, never from the command line.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <memory>
#include <optional>

#include "cli/CommandLine.h"

namespace serve {
class Server;
}

namespace serve::mqtt {

// Where serve looks for the password when there is no --mqtt-password-file.
inline constexpr char PasswordVariable[] = "KALDEN_MQTT_PASSWORD";

struct Settings {
  QString url;  // scheme, host and port, for messages
  bool tls = false;
  QString host;
  int port = 1883;
  QString prefix = QStringLiteral("kalden");
  QString site;
  QString portName;
  QString clientId;
  QString user;
  QString password;  // never logged
  QString caFile;    // empty: the system's roots
  bool discovery = false;
  QString discoveryPrefix = QStringLiteral("homeassistant");
  // What serve goes on despite, each said in one line at the start.
  QStringList warnings;
};

struct Options {
  QCommandLineOption config{"config", "Read the options from FILE (INI, the same names in [serve]).", "FILE"};
  QCommandLineOption mqtt{"mqtt",
                          "Also take updates from an MQTT broker: mqtt://HOST[:PORT], or "
                          "mqtts://HOST[:PORT] for TLS (default ports 1883 and 8883).",
                          "URL"};
  QCommandLineOption site{"site", "The site's topic level (default: the host name).", "NAME"};
  QCommandLineOption prefix{"topic-prefix", "The first topic level (default kalden).", "PREFIX"};
  QCommandLineOption clientId{"mqtt-client-id", "The client id (default kalden-HOST-PORT).", "ID"};
  QCommandLineOption user{"mqtt-user", "The user name at the broker.", "NAME"};
  QCommandLineOption passwordFile{"mqtt-password-file",
                                  "Read the password from FILE (else from $KALDEN_MQTT_PASSWORD).", "FILE"};
  QCommandLineOption ca{"mqtt-ca", "Trust the broker's certificate from FILE only, not the system's roots.",
                        "FILE"};
  QCommandLineOption allowPlain{"mqtt-allow-plain",
                                "Send the password over plain mqtt:// to a host that is not this one."};
  QCommandLineOption discovery{"discovery",
                               "Publish every board to dashboards (--discovery [PREFIX], default "
                               "homeassistant)."};
  QCommandLineOption discoveryPrefix{
      "discovery-prefix", "The first topic level of --discovery (--discovery PREFIX says the same).", "PREFIX"};

  void addTo(cli::Parser& parser);
};

// The arguments with --config FILE replaced by the file's options (placed
// first, so that the command line has the last word) and --discovery PREFIX
// made into --discovery --discovery-prefix PREFIX; refused when a file
// cannot be read or sets what it may not.
cli::UsageResult<QStringList> ExpandArguments(const QStringList& arguments);

// The broker settings, or std::nullopt without --mqtt; refused for a
// setting that cannot work.
cli::UsageResult<std::optional<Settings>> ReadSettings(const QCommandLineParser& parser, const Options& options,
                                                       const QString& portName);

// Joins the broker for server (which has started) and keeps at it until the
// returned object goes; nullptr (with the reason on err) when this build
// has no MQTT or the client library refuses one of the settings.
std::unique_ptr<QObject> Join(Server& server, const Settings& settings, QTextStream& err);

// False when this build was made without the MQTT client library.
bool Available();

// False when the MQTT client library was built without TLS, so that
// mqtts:// cannot work.
bool TlsAvailable();

}  // namespace serve::mqtt
