#include "MqttLink.h"

#include <QFile>
#include <QRandomGenerator>
#include <chrono>
#include <cstring>
#include <mosquitto.h>

#include "cli/Serve.h"
#include "protocol/BoardFrame.h"

namespace serve::mqtt {
namespace {

constexpr int KeepAliveSeconds = 30;
constexpr int Qos = 1;
// How long the end waits for "offline" and the goodbye to reach the broker.
constexpr auto GoodbyeTime = std::chrono::milliseconds(500);

void initLibrary() {
  static const int once = mosquitto_lib_init();
  Q_UNUSED(once);
}

}  // namespace

std::unique_ptr<QObject> Join(Server& server, const Settings& settings, QTextStream& err) {
  auto link = std::make_unique<Link>(server, settings, err);
  link->start();
  return link;
}

Link::Link(Server& server, const Settings& settings, QTextStream& err)
    : m_server(server),
      m_settings(settings),
      m_err(err),
      m_topics(settings.prefix, settings.site, settings.portName) {
  initLibrary();
  // A persistent session: sets published while serve was away wait for it.
  m_mosq = mosquitto_new(settings.clientId.toUtf8().constData(), false, this);
  mosquitto_threaded_set(m_mosq, true);
  mosquitto_connect_with_flags_callback_set(m_mosq, &Link::onConnect);
  mosquitto_message_callback_set(m_mosq, &Link::onMessage);
  mosquitto_log_callback_set(m_mosq, &Link::onLog);
  const QByteArray offline("offline");
  mosquitto_will_set(m_mosq, m_topics.status().toUtf8().constData(), int(offline.size()), offline.constData(), Qos,
                     true);
  if (!settings.user.isEmpty()) {
    mosquitto_username_pw_set(m_mosq, settings.user.toUtf8().constData(),
                              settings.password.isEmpty() ? nullptr : settings.password.toUtf8().constData());
  }
  if (settings.tls) {
    if (settings.caFile.isEmpty())
      mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    else
      mosquitto_tls_set(m_mosq, QFile::encodeName(settings.caFile).constData(), nullptr, nullptr, nullptr,
                        nullptr);
    // The certificate and the broker's name are checked (the library's
    // default, said here so that nobody turns it off by accident).
    mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
    mosquitto_tls_insecure_set(m_mosq, false);
  }
  connect(&server, &Server::frameSent, this, &Link::frameSent);
  connect(&server, &Server::portGone, this, [this] { setStatus(QStringLiteral("port gone")); });
  connect(&server, &Server::portBack, this, [this] { setStatus(QStringLiteral("online")); });
}

Link::~Link() {
  if (!m_thread.joinable()) {
    mosquitto_destroy(m_mosq);
    return;
  }
  if (m_up) {
    publish(m_topics.status(), "offline", true);
    mosquitto_disconnect(m_mosq);
  }
  bool done;
  {
    std::unique_lock lock(m_mutex);
    m_closing = true;
    m_wake.notify_all();
    // The thread may be inside a name lookup or a connect that takes its
    // time: the program's end does not wait for it.
    done = m_wake.wait_for(lock, GoodbyeTime + std::chrono::milliseconds(300), [this] { return m_done; });
  }
  if (done) {
    m_thread.join();
    mosquitto_destroy(m_mosq);
  } else {
    // The process ends in a moment; the thread still holds the client.
    m_thread.detach();
  }
}

void Link::start() {
  m_err << "kalden serve: joining the broker " << m_settings.url << " as " << m_settings.clientId
        << "; updates at " << m_topics.base() << "/Dn/set" << Qt::endl;
  m_thread = std::thread([this] { run(); });
}

void Link::run() {
  int retryMs = FirstRetryMs;
  std::unique_lock lock(m_mutex);
  while (!m_closing) {
    m_refusal.clear();
    m_libraryError.clear();
    lock.unlock();
    int rc = mosquitto_connect_async(m_mosq, m_settings.host.toUtf8().constData(), m_settings.port,
                                     KeepAliveSeconds);
    int error = errno;
    bool joined = false;
    std::chrono::steady_clock::time_point joinedAt;
    std::optional<std::chrono::steady_clock::time_point> goodbyeEnds;
    if (rc == MOSQ_ERR_SUCCESS) {
      for (;;) {
        rc = mosquitto_loop(m_mosq, 200, 1);
        error = errno;
        lock.lock();
        if (!joined && m_refusal == QLatin1String("accepted")) {
          joined = true;
          joinedAt = std::chrono::steady_clock::now();
        }
        const bool closing = m_closing;
        lock.unlock();
        if (rc != MOSQ_ERR_SUCCESS)
          break;
        if (closing && !joined)
          break;
        if (closing) {
          // Let "offline" and the goodbye go out, but not for long.
          if (!goodbyeEnds)
            goodbyeEnds = std::chrono::steady_clock::now() + GoodbyeTime;
          else if (std::chrono::steady_clock::now() > *goodbyeEnds)
            break;
        }
      }
    }
    lock.lock();
    if (m_closing)
      break;
    const QString reason = describe(rc, error);
    lock.unlock();
    QMetaObject::invokeMethod(
        this, [this, reason, joined] { failed(reason, joined); }, Qt::QueuedConnection);
    lock.lock();
    // Only a connection that held for a while starts the back-off afresh:
    // one the broker drops at once (another client with our id, say) is
    // tried again ever more slowly, as a refusal is.
    if (joined && std::chrono::steady_clock::now() - joinedAt >= std::chrono::milliseconds(LastRetryMs))
      retryMs = FirstRetryMs;
    const int wait = int(retryMs * (0.75 + 0.5 * QRandomGenerator::global()->generateDouble()));
    m_wake.wait_for(lock, std::chrono::milliseconds(wait), [this] { return m_closing; });
    retryMs = std::min(retryMs * 2, LastRetryMs);
  }
  m_done = true;
  m_wake.notify_all();
}

// Called with m_mutex held.
QString Link::describe(int rc, int error) {
  if (!m_refusal.isEmpty() && m_refusal != QLatin1String("accepted"))
    return QStringLiteral("the broker refused the login: ") + m_refusal;
  QString text = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(error))
                                      : QString::fromUtf8(mosquitto_strerror(rc));
  if (rc == MOSQ_ERR_CONN_LOST && text.isEmpty())
    text = QStringLiteral("the connection was lost");
  if (rc == MOSQ_ERR_TLS && !m_libraryError.isEmpty())
    text += QStringLiteral(" (") + m_libraryError + u')';
  return text;
}

void Link::onConnect(mosquitto*, void* self, int rc, int flags) {
  auto* link = static_cast<Link*>(self);
  {
    std::lock_guard lock(link->m_mutex);
    link->m_refusal = rc == 0 ? QStringLiteral("accepted") : QString::fromUtf8(mosquitto_connack_string(rc));
  }
  if (rc == 0) {
    const bool sessionPresent = flags & 1;
    QMetaObject::invokeMethod(
        link, [link, sessionPresent] { link->joined(sessionPresent); }, Qt::QueuedConnection);
  }
}

void Link::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* link = static_cast<Link*>(self);
  const QString topic = QString::fromUtf8(message->topic);
  // Only as much as is needed to refuse it: the payload's length is the
  // sender's to choose.
  const int kept = std::min(message->payloadlen, MaxPayload + 1);
  const QByteArray payload(static_cast<const char*>(message->payload), kept);
  QMetaObject::invokeMethod(
      link, [link, topic, payload] { link->received(topic, payload); }, Qt::QueuedConnection);
}

void Link::onLog(mosquitto*, void* self, int level, const char* text) {
  if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
    return;
  auto* link = static_cast<Link*>(self);
  std::lock_guard lock(link->m_mutex);
  link->m_libraryError = QString::fromUtf8(text);
}

void Link::joined(bool sessionPresent) {
  const bool first = !m_everJoined;
  m_up = true;
  m_everJoined = true;
  m_lastProblem.clear();
  if (first)
    m_err << "kalden serve: joined the broker " << m_settings.url << Qt::endl;
  else
    m_err << "kalden serve: the broker " << m_settings.url
          << " is back; status and every board's state go out again" << Qt::endl;
  publish(m_topics.status(), m_status.toUtf8(), true);
  // A broker that kept our session kept our subscription too, and
  // subscribing again would hand us every retained set once more (over
  // what the local clients have set since); at start, or when the broker
  // has forgotten us, the retained sets are what each board must show.
  if (first || !sessionPresent)
    mosquitto_subscribe(m_mosq, nullptr, m_topics.setFilter().toUtf8().constData(), Qos);
  for (int d = 0; d <= 9; ++d) {
    if (!m_states[d].isEmpty())
      publish(m_topics.state(d), m_states[d], true);
  }
  if (m_settings.discovery) {
    QList<int> served;
    for (int d = 0; d <= 9; ++d) {
      if (m_server.serves(d))
        served << d;
    }
    for (const Message& m :
         DiscoveryMessages(m_settings.discoveryPrefix, m_topics, m_settings.site, m_settings.portName, served))
      publish(m.topic, m.payload, true);
  }
}

void Link::failed(const QString& reason, bool wasJoined) {
  if (m_up || wasJoined) {
    m_up = false;
    m_err << "kalden serve: lost the broker " << m_settings.url << ": " << reason
          << "; the line and the local clients go on, joining it again with back-off" << Qt::endl;
  } else if (reason != m_lastProblem) {
    m_err << "kalden serve: cannot join the broker " << m_settings.url << ": " << reason
          << "; the line and the local clients go on, trying again with back-off (1 s doubling to 30 s)"
          << Qt::endl;
  }
  m_lastProblem = reason;
}

void Link::received(const QString& topic, const QByteArray& payload) {
  const QString board = m_topics.boardOfSet(topic);
  if (board.isEmpty())
    return;
  const ParsedLine parsed = ReadSet(board, payload);
  if (parsed.empty)
    return;
  QString error = parsed.error;
  if (parsed.update) {
    const BoardTable::Result result = m_server.update(*parsed.update);
    error = result.error;
  }
  if (!error.isEmpty())
    publish(m_topics.errorFor(board), error.toUtf8(), false);
}

void Link::frameSent(int digit, const QString& frameText, qint64 at) {
  if (digit < 0 || digit > 9)
    return;
  m_states[digit] = StateJson(frameText, at);
  publish(m_topics.state(digit), m_states[digit], true);
}

void Link::setStatus(const QString& status) {
  m_status = status;
  publish(m_topics.status(), status.toUtf8(), true);
}

void Link::publish(const QString& topic, const QByteArray& payload, bool retain) {
  // While away nothing is queued: on joining again the status and every
  // board's latest state go out anyway, and nothing stale before them.
  if (!m_up)
    return;
  mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()), payload.constData(), Qos,
                    retain);
}

}  // namespace serve::mqtt
