// serve on an MQTT broker. libmosquitto does all of the protocol, driven
// from serve's own event loop: its socket is watched with notifiers (for
// writing only while the library has something to send), its keep-alive
// from a timer, so its callbacks run on serve's thread and reach serve
// directly, and a publish goes straight to the socket. Only the connect
// (a name lookup that may block) runs on a short-lived worker of its own,
// while serve's thread leaves the client alone. A broker that is away,
// slow to resolve or refusing us never holds up the line, the local
// clients or the end of the program; when it goes, it is joined again
// with back-off.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTextStream>
#include <QTimer>
#include <array>
#include <memory>
#include <thread>

#include "cli/MqttOptions.h"
#include "cli/MqttPayload.h"

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

namespace serve::mqtt {

class Link : public QObject {
  Q_OBJECT
 public:
  Link(Server& server, const Settings& settings, QTextStream& err);
  ~Link() override;  // says offline, leaves the broker; bounded, under a second

  // Empty when the library took every setting; otherwise why it did not,
  // and the Link must not start.
  const QString& setupProblem() const { return m_setupProblem; }

  void start();

  // The back-off between attempts: first, doubling up to last, each wait
  // drawn within a quarter either side so that many sites do not return in
  // step.
  static constexpr int FirstRetryMs = 1000;
  static constexpr int LastRetryMs = 30000;

 private:
  struct Client;

  void attempt();
  void connected(int rc, int error);
  void readable();
  void writable();
  void settle(int rc, int error);
  void watchWrites();
  void lose(int rc, int error);
  void unwatch();
  QString describe(int rc, int error) const;

  void loggedIn(bool sessionPresent);
  void subscribed(int mid, int count, const int* granted);
  void refuse(const QString& reason);
  void joined();
  void failed(const QString& reason, bool wasJoined);
  void received(const QString& topic, const QByteArray& payload);
  void ignoreLevel(const QString& level, const QString& refusal);
  void frameSent(int digit, const QString& frameText, qint64 at);
  void setStatus(const QString& status);
  void publish(const QString& topic, const QByteArray& payload, bool retain);
  void unpublished(const QString& topic, int rc);
  void unpublishedBurstEnded();

  static void onConnect(mosquitto*, void* client, int rc, int flags);
  static void onSubscribe(mosquitto*, void* client, int mid, int count, const int* granted);
  static void onMessage(mosquitto*, void* client, const mosquitto_message* message);
  static void onPublished(mosquitto*, void* client, int mid);
  static void onLog(mosquitto*, void* client, int level, const char* text);

  Server& m_server;
  const Settings m_settings;
  QTextStream& m_err;
  const Topics m_topics;
  QString m_setupProblem;
  // The client, shared with the worker of a connect that is under way.
  std::shared_ptr<Client> m_client;
  mosquitto* m_mosq = nullptr;  // m_client's, for short
  std::thread m_worker;

  QSocketNotifier* m_read = nullptr;
  QSocketNotifier* m_write = nullptr;
  QTimer m_misc;   // the library's keep-alive, while there is a socket
  QTimer m_retry;  // the next attempt
  int m_retryMs = FirstRetryMs;
  bool m_handled = false;  // the library's last read step handled a packet

  bool m_loggedIn = false;  // the broker took this connection's login
  // The subscription to the sets: asked for on this connection (its
  // message id, or -1), and granted in the session the broker keeps.
  int m_subscribeMid = -1;
  bool m_subscribed = false;
  // joined: the broker took the login and the subscription, the socket holds
  bool m_up = false;
  QElapsedTimer m_joinedAt;
  bool m_everJoined = false;
  QString m_lastProblem;
  QString m_refusal;  // why the broker would not have us on this connection
  QString m_status = QStringLiteral("online");
  std::array<QByteArray, 10> m_states;  // each board's latest state
  // Set levels that are no board, each told once in the log.
  static constexpr int MaxIgnoredLevels = 32;
  QSet<QString> m_ignoredLevels;
  // Publishes the library refused since the last that it took: the first
  // is told, the rest counted and told when the burst ends.
  int m_unpublished = 0;
};

}  // namespace serve::mqtt
