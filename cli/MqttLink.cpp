#include "MqttLink.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mosquitto.h>
#include <mutex>

#include "cli/Serve.h"
#include "cli/ServePlatform.h"
#include "protocol/BoardFrame.h"

namespace serve::mqtt {
namespace {

constexpr int KeepAliveSeconds = 30;
constexpr int Qos = 1;
// How often the library looks after the keep-alive (its ping every
// KeepAliveSeconds, and giving up on a broker that stopped answering).
constexpr int MiscIntervalMs = 1000;
// How long the end waits for "offline" and the goodbye to reach the broker.
constexpr int GoodbyeMs = 500;
// How many packets one wake of the read notifier takes at most, so that
// a flood of sets leaves the line and the local clients their turn.
constexpr int PacketsPerWake = 64;
// How long the end waits for a connect under way (a name lookup, say)
// before it leaves the worker to it.
constexpr int ConnectWaitMs = 800;

// A topic is the publisher's to write: in a line of the log, what would
// break the line or hide in it shows as '?'.
QString printable(QString text) {
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph)
      c = u'?';
  }
  return text;
}

// A setting or a topic in a line of the log: no longer than a line, and
// nothing in it that would break the line.
QString shortened(const QString& text, qsizetype length = 60) {
  return printable(text.size() > length ? text.left(length) + QStringLiteral("...") : text);
}

QString libraryText(int rc) { return QString::fromUtf8(mosquitto_strerror(rc)); }

int initLibrary() {
  static const int rc = mosquitto_lib_init();
  return rc;
}

}  // namespace

// The client and what the worker of a connect shares with serve's thread.
// Whoever lets go of it last destroys the client: the Link, or a worker
// still in a name lookup when serve ends.
struct Link::Client {
  explicit Client(mosquitto* m) : mosq(m) {}
  ~Client() { mosquitto_destroy(mosq); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  mosquitto* const mosq;
  std::mutex mutex;
  std::condition_variable idle;
  bool connecting = false;  // a worker has the client; serve's thread keeps off
  QString libraryError;     // the library's last warning, logged on either thread
  // Serve's thread (the worker reads it under the mutex); null once the
  // Link is going, so that late callbacks and the worker's answer go
  // nowhere.
  Link* link = nullptr;
};

std::unique_ptr<QObject> Join(Server& server, const Settings& settings, QTextStream& err) {
  auto link = std::make_unique<Link>(server, settings, err);
  if (!link->setupProblem().isEmpty()) {
    err << "kalden serve: cannot join the broker " << settings.url << ": " << link->setupProblem() << Qt::endl;
    return nullptr;
  }
  link->start();
  return link;
}

Link::Link(Server& server, const Settings& settings, QTextStream& err)
    : m_server(server),
      m_settings(settings),
      m_err(err),
      m_topics(settings.prefix, settings.site, settings.portName) {
  if (const int rc = initLibrary(); rc != MOSQ_ERR_SUCCESS) {
    m_setupProblem = QStringLiteral("the MQTT library does not start: ") + libraryText(rc);
    return;
  }
  // A persistent session: sets published while serve was away wait for it.
  // No threaded mode: every call comes from serve's thread (or the worker
  // of a connect, while serve's thread waits), so a publish is written at
  // once.
  mosquitto* mosq = mosquitto_new(settings.clientId.toUtf8().constData(), false, nullptr);
  if (!mosq) {
    // errno says why, but the library's own clean-up may have overwritten
    // it: anything but a lack of memory is the id it would not take.
    m_setupProblem = QStringLiteral("the MQTT library makes no client with the id \"%1\": %2")
                         .arg(shortened(settings.clientId),
                              libraryText(errno == ENOMEM ? MOSQ_ERR_NOMEM : MOSQ_ERR_INVAL));
    return;
  }
  m_client = std::make_shared<Client>(mosq);
  m_client->link = this;
  m_mosq = m_client->mosq;
  mosquitto_user_data_set(m_mosq, m_client.get());
  mosquitto_connect_with_flags_callback_set(m_mosq, &Link::onConnect);
  mosquitto_subscribe_callback_set(m_mosq, &Link::onSubscribe);
  mosquitto_message_callback_set(m_mosq, &Link::onMessage);
  mosquitto_publish_callback_set(m_mosq, &Link::onPublished);
  // Without its will, serve's death would leave "online" standing; without
  // the user or the CA, it would join as somebody else or in the clear.
  // Each refusal ends serve before it joins at all.
  const QByteArray offline("offline");
  if (const int rc = mosquitto_will_set(m_mosq, m_topics.status().toUtf8().constData(), int(offline.size()),
                                        offline.constData(), Qos, true);
      rc != MOSQ_ERR_SUCCESS) {
    m_setupProblem = QStringLiteral("the MQTT library refuses the last will at %1: %2")
                         .arg(shortened(m_topics.status()), libraryText(rc));
    return;
  }
  if (!settings.user.isEmpty()) {
    if (const int rc = mosquitto_username_pw_set(
            m_mosq, settings.user.toUtf8().constData(),
            settings.password.isEmpty() ? nullptr : settings.password.toUtf8().constData());
        rc != MOSQ_ERR_SUCCESS) {
      m_setupProblem = QStringLiteral("the MQTT library refuses the user \"%1\" and its password: %2")
                           .arg(shortened(settings.user), libraryText(rc));
      return;
    }
  }
  if (settings.tls) {
    int rc = MOSQ_ERR_SUCCESS;
    if (settings.caFile.isEmpty())
      rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    else
      // The library opens the file here to see that it can: one it cannot
      // read leaves TLS off altogether.
      rc = mosquitto_tls_set(m_mosq, QFile::encodeName(settings.caFile).constData(), nullptr, nullptr, nullptr,
                             nullptr);
    // The certificate and the broker's name are checked (the library's
    // default, said here so that nobody turns it off by accident).
    if (rc == MOSQ_ERR_SUCCESS)
      rc = mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS)
      rc = mosquitto_tls_insecure_set(m_mosq, false);
    if (rc != MOSQ_ERR_SUCCESS) {
      m_setupProblem = settings.caFile.isEmpty()
                           ? QStringLiteral("the MQTT library refuses TLS with the system's certificates: %1")
                                 .arg(libraryText(rc))
                           : QStringLiteral("the MQTT library refuses TLS with the CA \"%1\": %2")
                                 .arg(shortened(settings.caFile), libraryText(rc));
      return;
    }
  }
  m_misc.setInterval(MiscIntervalMs);
  connect(&m_misc, &QTimer::timeout, this, [this] {
    const int rc = mosquitto_loop_misc(m_mosq);
    settle(rc, errno);
  });
  m_retry.setSingleShot(true);
  connect(&m_retry, &QTimer::timeout, this, &Link::attempt);
  connect(&server, &Server::frameSent, this, &Link::frameSent);
  connect(&server, &Server::portGone, this, [this] { setStatus(QStringLiteral("port gone")); });
  connect(&server, &Server::portBack, this, [this] { setStatus(QStringLiteral("online")); });
}

Link::~Link() {
  if (!m_client)
    return;  // the library refused a setting: nothing was started
  m_retry.stop();
  m_misc.stop();
  {
    std::unique_lock lock(m_client->mutex);
    // A worker may be inside a name lookup or a connect that takes its
    // time: the program's end does not wait for it long.
    const bool idle = m_client->idle.wait_for(lock, std::chrono::milliseconds(ConnectWaitMs),
                                              [this] { return !m_client->connecting; });
    m_client->link = nullptr;
    if (!idle) {
      // The worker lets go of the client when it is done; the process
      // has ended long before, most likely.
      lock.unlock();
      m_worker.detach();
      return;
    }
  }
  if (m_worker.joinable())
    m_worker.join();
  unwatch();
  if (m_up) {
    publish(m_topics.status(), "offline", true);
    // A goodbye that does not go out costs nothing but a line: the
    // broker's will says offline for serve.
    const auto noGoodbye = [this](int rc) {
      m_err << "kalden serve: the goodbye to the broker " << m_settings.url
            << " did not go out: " << describe(rc, errno) << Qt::endl;
    };
    if (const int rc = mosquitto_disconnect(m_mosq); rc != MOSQ_ERR_SUCCESS) {
      noGoodbye(rc);
      return;
    }
    // Let "offline" and the goodbye go out, but not for long. Nothing is
    // read meanwhile: it would go nowhere (the client has no Link any
    // more). Not the library's own loop: its select() cannot take the
    // descriptor of a server with a thousand clients.
    const QDeadlineTimer deadline(GoodbyeMs);
    while (mosquitto_socket(m_mosq) != -1 && mosquitto_want_write(m_mosq) && !deadline.hasExpired()) {
      if (!WaitForRoom(mosquitto_socket(m_mosq), int(deadline.remainingTime())))
        break;  // the broker takes nothing: its will speaks for serve
      if (const int rc = mosquitto_loop_write(m_mosq, 1); rc != MOSQ_ERR_SUCCESS) {
        noGoodbye(rc);
        return;
      }
    }
  }
}

void Link::start() {
  m_err << "kalden serve: joining the broker " << m_settings.url << " as " << m_settings.clientId
        << "; updates at " << m_topics.base() << "/Dn/set" << Qt::endl;
  attempt();
}

// The connect resolves the broker's name with a call that blocks, so it
// runs on a worker; serve's thread leaves the client alone until the
// worker's answer comes back as a queued call.
void Link::attempt() {
  if (m_worker.joinable())
    m_worker.join();  // the last worker, which has answered already
  m_refusal.clear();
  m_loggedIn = false;
  m_subscribeMid = -1;
  // The library formats a log line for every packet while a log callback
  // is set; what serve wants from it is only why a connect failed (the TLS
  // details), so it listens until the broker has taken the login.
  mosquitto_log_callback_set(m_mosq, &Link::onLog);
  {
    std::lock_guard lock(m_client->mutex);
    m_client->libraryError.clear();
    m_client->connecting = true;
  }
  m_worker = std::thread([client = m_client, host = m_settings.host.toUtf8(), port = m_settings.port] {
    const int rc = mosquitto_connect_async(client->mosq, host.constData(), port, KeepAliveSeconds);
    const int error = errno;
    std::lock_guard lock(client->mutex);
    client->connecting = false;
    client->idle.notify_all();
    if (Link* link = client->link)
      QMetaObject::invokeMethod(
          link, [link, rc, error] { link->connected(rc, error); }, Qt::QueuedConnection);
  });
}

void Link::connected(int rc, int error) {
  const int fd = mosquitto_socket(m_mosq);
  if (rc != MOSQ_ERR_SUCCESS || fd == -1) {
    lose(rc, error);
    return;
  }
  // The connect is under way; the login (and with TLS the handshake) goes
  // on from the notifiers. On Windows the library hands its SOCKET over as
  // an int (-1 for none); the value fits, and goes back to the notifier
  // as the handle it was.
  m_read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
  connect(m_read, &QSocketNotifier::activated, this, &Link::readable);
  m_write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
  connect(m_write, &QSocketNotifier::activated, this, &Link::writable);
  m_misc.start();
  settle(MOSQ_ERR_SUCCESS, 0);
}

void Link::readable() {
  // The library reads one packet a call. While each call handles one (a
  // callback says so), the next may find another already there, which
  // saves a pass of the event loop for every set of a flood.
  int rc = MOSQ_ERR_SUCCESS;
  for (int n = 0; n < PacketsPerWake; ++n) {
    m_handled = false;
    rc = mosquitto_loop_read(m_mosq, 1);
    if (rc != MOSQ_ERR_SUCCESS || !m_handled || !m_read || mosquitto_socket(m_mosq) == -1)
      break;
  }
  settle(rc, errno);
}

void Link::writable() {
  int rc = MOSQ_ERR_SUCCESS;
  // Until the broker has answered the login, the TLS handshake may be what
  // waits for the socket, and the library moves it on only in its read
  // step (before the handshake is done that step reads no packet).
  if (m_settings.tls && !m_loggedIn && m_refusal.isEmpty())
    rc = mosquitto_loop_read(m_mosq, 1);
  if (rc == MOSQ_ERR_SUCCESS && mosquitto_socket(m_mosq) != -1)
    rc = mosquitto_loop_write(m_mosq, 1);
  settle(rc, errno);
}

// After every call that may have closed the socket or queued a packet:
// either the connection is gone, or the socket is watched for writing
// exactly while the library has something to send.
void Link::settle(int rc, int error) {
  if (!m_read)
    return;  // nothing under way (a late timer, or a publish while away)
  if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(m_mosq) == -1) {
    lose(rc, error);
    return;
  }
  watchWrites();
}

void Link::watchWrites() {
  if (m_write)
    m_write->setEnabled(mosquitto_want_write(m_mosq));
}

void Link::unwatch() {
  m_misc.stop();
  // Not deleted here: this may run inside one of their own signals.
  for (QSocketNotifier** n : {&m_read, &m_write}) {
    if (*n) {
      (*n)->setEnabled(false);
      (*n)->deleteLater();
      *n = nullptr;
    }
  }
}

void Link::lose(int rc, int error) {
  unwatch();
  unpublishedBurstEnded();
  const bool wasJoined = m_up;
  m_up = false;
  m_loggedIn = false;
  m_subscribeMid = -1;
  failed(describe(rc, error), wasJoined);
  // Only a connection that held for a while starts the back-off afresh:
  // one the broker drops at once (another client with our id, say) is
  // tried again ever more slowly, as a refusal is.
  if (wasJoined && m_joinedAt.elapsed() >= LastRetryMs)
    m_retryMs = FirstRetryMs;
  m_retry.start(int(m_retryMs * (0.75 + 0.5 * QRandomGenerator::global()->generateDouble())));
  m_retryMs = std::min(m_retryMs * 2, LastRetryMs);
}

QString Link::describe(int rc, int error) const {
  if (!m_refusal.isEmpty())
    return m_refusal;
  QString text = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(error))
                                      : QString::fromUtf8(mosquitto_strerror(rc));
  if (rc == MOSQ_ERR_CONN_LOST && text.isEmpty())
    text = QStringLiteral("the connection was lost");
  if (rc == MOSQ_ERR_TLS) {
    std::lock_guard lock(m_client->mutex);
    if (!m_client->libraryError.isEmpty())
      text += QStringLiteral(" (") + m_client->libraryError + u')';
  }
  return text;
}

// The callbacks run inside the library's read step, on serve's thread.
void Link::onConnect(mosquitto*, void* client, int rc, int flags) {
  Link* link = static_cast<Client*>(client)->link;
  if (!link)
    return;
  link->m_handled = true;
  if (rc != 0) {
    // The broker closes the connection next, and the reason is this.
    link->m_refusal = QStringLiteral("the broker refused the login: ") +
                      QString::fromUtf8(mosquitto_connack_string(rc));
    return;
  }
  mosquitto_log_callback_set(link->m_mosq, nullptr);
  link->m_joinedAt.start();
  link->loggedIn(flags & 1);
}

void Link::onSubscribe(mosquitto*, void* client, int mid, int count, const int* granted) {
  Link* link = static_cast<Client*>(client)->link;
  if (!link)
    return;
  link->m_handled = true;
  link->subscribed(mid, count, granted);
}

void Link::onMessage(mosquitto*, void* client, const mosquitto_message* message) {
  Link* link = static_cast<Client*>(client)->link;
  if (!link)
    return;
  link->m_handled = true;
  // Only as much as is needed to refuse it: the payload's length is the
  // sender's to choose.
  const int kept = std::min(message->payloadlen, MaxPayload + 1);
  link->received(QString::fromUtf8(message->topic), QByteArray(static_cast<const char*>(message->payload), kept));
}

// The broker's answer to one of serve's publishes.
void Link::onPublished(mosquitto*, void* client, int) {
  if (Link* link = static_cast<Client*>(client)->link)
    link->m_handled = true;
}

// Also on the worker of a connect.
void Link::onLog(mosquitto*, void* client, int level, const char* text) {
  if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
    return;
  auto* c = static_cast<Client*>(client);
  std::lock_guard lock(c->mutex);
  c->libraryError = QString::fromUtf8(text);
}

void Link::loggedIn(bool sessionPresent) {
  m_loggedIn = true;
  // A broker that kept our session kept our subscription too, and
  // subscribing again would hand us every retained set once more (over
  // what the local clients have set since); at start, or when the broker
  // has forgotten us, the retained sets are what each board must show.
  // serve is joined only once the broker has granted it: before, it would
  // say "online" and hear nothing.
  if (m_subscribed && sessionPresent) {
    joined();
    return;
  }
  int mid = -1;
  if (const int rc = mosquitto_subscribe(m_mosq, &mid, m_topics.setFilter().toUtf8().constData(), Qos);
      rc != MOSQ_ERR_SUCCESS) {
    refuse(QStringLiteral("cannot subscribe to %1: %2").arg(shortened(m_topics.setFilter()), libraryText(rc)));
    return;
  }
  m_subscribeMid = mid;
}

void Link::subscribed(int mid, int count, const int* granted) {
  if (mid != m_subscribeMid || m_up)
    return;
  m_subscribeMid = -1;
  // A granted QoS is 0 to 2; anything else (0x80 in MQTT 3.1.1, a reason
  // code in 5) is the broker's refusal.
  if (count < 1 || !granted || granted[0] < 0 || granted[0] > 2) {
    m_subscribed = false;
    refuse(QStringLiteral("the broker refused the subscription to ") + shortened(m_topics.setFilter()));
    return;
  }
  m_subscribed = true;
  joined();
}

// The broker took the connection but will not have serve as it must be:
// leave, and try again on the back-off, as for a refused login.
void Link::refuse(const QString& reason) {
  m_refusal = reason;
  // The goodbye goes out from the write notifier, and the closed socket
  // then ends the attempt (see settle()).
  if (const int rc = mosquitto_disconnect(m_mosq); rc != MOSQ_ERR_SUCCESS)
    lose(rc, errno);
}

void Link::joined() {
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
  const std::optional<QString> level = m_topics.boardOfSet(topic);
  // An empty payload only clears a retained set, on any level.
  if (!level || payload.isEmpty())
    return;
  const BoardLevel board = ReadBoardLevel(*level);
  if (!board.digit) {
    if (board.answered)
      publish(m_topics.errorFor(*level), board.refusal.toUtf8(), false);
    else
      ignoreLevel(*level, board.refusal);
    return;
  }
  const ParsedLine parsed = ReadSet(*board.digit, payload);
  if (parsed.empty)
    return;
  QString error = parsed.error;
  if (parsed.update) {
    const BoardTable::Result result = m_server.update(*parsed.update);
    error = result.error;
  }
  if (!error.isEmpty())
    publish(m_topics.errorFor(*level), error.toUtf8(), false);
}

// A level that is no board gets no answer on a topic it made up; the log
// says so once for each such level, and a publisher that makes up ever
// new ones does not fill the log.
void Link::ignoreLevel(const QString& level, const QString& refusal) {
  if (m_ignoredLevels.contains(level) || m_ignoredLevels.size() >= MaxIgnoredLevels)
    return;
  m_ignoredLevels.insert(level);
  m_err << "kalden serve: ignoring sets at " << m_topics.base() << u'/' << printable(level.left(40))
        << "/set: " << printable(refusal);
  if (m_ignoredLevels.size() == MaxIgnoredLevels)
    m_err << "; further levels that are no board are ignored without a word";
  m_err << Qt::endl;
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
  // Written at once when the socket takes it; what it does not take yet
  // waits for the write notifier. A failure shows on the read side, which
  // ends the connection.
  const int rc = mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()),
                                   payload.constData(), Qos, retain);
  if (rc == MOSQ_ERR_SUCCESS)
    unpublishedBurstEnded();
  else
    unpublished(topic, rc);
  watchWrites();
}

// A message the library will not take (a topic made too long by the level
// a publisher chose, say) is lost: the first of a burst is told, and how
// many were lost once one goes out again, so that a flood of them does not
// fill the log.
void Link::unpublished(const QString& topic, int rc) {
  if (m_unpublished++ == 0)
    m_err << "kalden serve: cannot publish to the broker " << m_settings.url << " at " << shortened(topic) << ": "
          << libraryText(rc) << "; further messages that fail are counted until one goes out" << Qt::endl;
}

void Link::unpublishedBurstEnded() {
  if (m_unpublished > 1)
    m_err << "kalden serve: " << m_unpublished << " messages in all were not published to the broker "
          << m_settings.url << Qt::endl;
  m_unpublished = 0;
}

}  // namespace serve::mqtt
