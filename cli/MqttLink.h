// serve on an MQTT broker. libmosquitto does all of the protocol; its
// network loop runs on a thread of ours, which only turns the library's
// callbacks into calls queued to serve's thread, so serve's state is never
// touched from that thread. Joining the broker, and joining it again with
// back-off when it goes, happens there too: a broker that is away, slow to
// resolve or refusing us never holds up the line, the local clients or the
// end of the program.
#pragma once

#include <QObject>
#include <QTextStream>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/MqttOptions.h"
#include "cli/MqttPayload.h"

struct mosquitto;
struct mosquitto_message;

namespace serve::mqtt {

class Link : public QObject {
  Q_OBJECT
 public:
  Link(Server& server, const Settings& settings, QTextStream& err);
  ~Link() override;  // says offline, leaves the broker; bounded, under a second

  void start();

  // The back-off between attempts: first, doubling up to last, each wait
  // drawn within a quarter either side so that many sites do not return in
  // step.
  static constexpr int FirstRetryMs = 1000;
  static constexpr int LastRetryMs = 30000;

 private:
  // Serve's thread.
  void joined(bool sessionPresent);
  void failed(const QString& reason, bool wasJoined);
  void received(const QString& topic, const QByteArray& payload);
  void frameSent(int digit, const QString& frameText, qint64 at);
  void setStatus(const QString& status);
  void publish(const QString& topic, const QByteArray& payload, bool retain);

  // The network thread.
  void run();
  QString describe(int rc, int error);
  static void onConnect(mosquitto*, void* self, int rc, int flags);
  static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
  static void onLog(mosquitto*, void* self, int level, const char* text);

  Server& m_server;
  const Settings m_settings;
  QTextStream& m_err;
  const Topics m_topics;
  mosquitto* m_mosq = nullptr;

  // Serve's thread only.
  bool m_up = false;
  bool m_everJoined = false;
  QString m_lastProblem;
  QString m_status = QStringLiteral("online");
  std::array<QByteArray, 10> m_states;  // each board's latest state

  // Shared with the network thread.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_closing = false;
  bool m_done = false;
  QString m_refusal;  // the broker's answer to the last login
  QString m_libraryError;
  std::thread m_thread;
};

}  // namespace serve::mqtt
