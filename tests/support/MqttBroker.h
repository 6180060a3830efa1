// A real MQTT broker for tests: Debian's mosquitto on a free loopback port,
// with its configuration, data and log in a temporary folder of its own,
// started and stopped by the test; and mosquitto_pub / mosquitto_sub as the
// peers that talk to it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testing {

class MqttBroker {
 public:
  // extraConfig goes into the configuration after the listener; a listener
  // line in it (for TLS, say) stands instead of the plain one.
  explicit MqttBroker(const QString& extraConfig = {});
  ~MqttBroker();
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  // Starts the broker and waits until it takes connections (on the same
  // port as before, after a kill).
  bool start();
  void kill();  // SIGKILL: no goodbye to anyone
  // SIGSTOP and SIGCONT: a broker that takes nothing more for a while, its
  // connections left open.
  void pause();
  void resume();
  bool running() const;

  int port() const { return m_port; }
  QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }
  QString folder() const { return m_dir.path(); }
  QString log() const;
  // When the broker took each connection so far, as its log stamps them
  // (seconds since the epoch, whole): one for each attempt to connect, also
  // one that failed in the TLS handshake.
  QList<qint64> connectionTimes() const;

  // One message from a peer; waits for mosquitto_pub to finish.
  bool publish(const QString& topic, const QByteArray& payload, bool retain = false,
               const QStringList& extra = {}) const;

  static bool Available();  // mosquitto and its clients are installed
  static int FreePort();

 private:
  QTemporaryDir m_dir;
  QString m_extra;
  int m_port = 0;
  std::unique_ptr<QProcess> m_process;
};

// mosquitto_sub as a peer: what it has seen, as "R TOPIC PAYLOAD" lines
// where R is 1 for a retained message.
class MqttSubscriber {
 public:
  // Subscribes to topics and waits until the broker delivers to it.
  MqttSubscriber(const MqttBroker& broker, const QStringList& topics);
  ~MqttSubscriber();

  bool ready() const { return m_ready; }
  // The lines so far (reads what arrived).
  QStringList lines();
  // Waits for a line that contains text; the line, or empty.
  QString waitFor(const QString& text, int waitMs = 10000);
  // Waits for exactly this line; false when it did not come.
  bool waitForLine(const QString& line, int waitMs = 10000);
  // The payloads of topic so far.
  QList<QByteArray> payloads(const QString& topic);

 private:
  QProcess m_process;
  QByteArray m_buffer;
  QStringList m_lines;
  bool m_ready = false;
};

}  // namespace testing
