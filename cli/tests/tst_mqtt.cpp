// kalden serve on a real MQTT broker (mosquitto on loopback, started by the
// test): sets in every payload form reach the line as the exact frame and
// the retained state follows; bad payloads change nothing and are answered;
// sets on a level that is no board change nothing and are logged once;
// sets kept by the broker while serve was away; two sites from one
// publisher, also through a bridge that is cut and restored; a broker
// killed in a flood, stopped for a while, or away at the start; the last
// will, also from a server with more than a thousand clients; a refused
// login and a wrong CA cost one line and attempts that back off; the
// password gone from serve's environment once read, and a password file
// that others may read used with a warning.
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/KaldenHome.h"
#include "tests/support/MqttBroker.h"

using testing::hex;
using testing::KaldenHome;
using testing::MqttBroker;
using testing::MqttSubscriber;
using testing::PtyPair;

namespace {

// One serve on its own pseudo-terminal.
struct Site {
  QString portName;
  std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
  QProcess process;
  QString err;
  QByteArray wire;

  void readErr() { testing::ReadErr(process, err); }
  bool waitForErr(const QString& text, int waitMs = 15000) {
    return testing::WaitForErr(process, err, text, waitMs);
  }
  int countInErr(const QString& text) {
    readErr();
    return int(err.count(text));
  }
  // Waits until the frame has come whole, at a frame boundary.
  bool waitForFrame(const QByteArray& frame, int waitMs = 15000) {
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
      if (testing::WholeFrames(wire).contains(frame))
        return true;
      if (deadline.hasExpired())
        return false;
      wire += pty->readAll(50);
    }
  }
  QList<QByteArray> frames() {
    wire += pty->readAll(0);
    return testing::WholeFrames(wire);
  }
};

QByteArray frameOf(int digit, int colour, int places, int brightness) {
  return QByteArray::fromRawData("\xFF", 1) + char(0xD0 + digit) + char(colour) + char(places >> 8) +
         char(places & 0xFF) + '\0' + char(brightness) + '\xFD';
}

bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A throwaway certificate authority and a server certificate signed by it,
// for the name given (an address or a host name).
bool makeCertificates(const QString& folder, const QString& ca, const QString& server, const QString& name) {
  const QString d = folder + u'/';
  QFile ext(d + server + ".ext");
  if (!ext.open(QIODevice::WriteOnly))
    return false;
  ext.write("subjectAltName=" + QByteArray(name.front().isDigit() ? "IP:" : "DNS:") + name.toLatin1() + "\n");
  ext.close();
  const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  if (!QFile::exists(d + ca + ".pem") &&
      !run("openssl", QStringList{"req", "-x509"} + key +
                          QStringList{"-keyout", d + ca + ".key", "-out", d + ca + ".pem", "-days", "2", "-subj",
                                      "/CN=kalden test " + ca}))
    return false;
  return run("openssl", QStringList{"req"} + key +
                            QStringList{"-keyout", d + server + ".key", "-out", d + server + ".csr", "-subj",
                                        "/CN=" + name}) &&
         run("openssl",
             {"x509", "-req", "-in", d + server + ".csr", "-CA", d + ca + ".pem", "-CAkey", d + ca + ".key",
              "-CAcreateserial", "-out", d + server + ".pem", "-days", "2", "-extfile", ext.fileName()});
}

}  // namespace

class TestMqtt : public QObject {
  Q_OBJECT

  std::unique_ptr<KaldenHome> m_home;
  std::unique_ptr<MqttBroker> m_broker;
  std::list<Site> m_sites;

  Site& startSite(const QString& portName, const QStringList& extra, const QProcessEnvironment& env = {}) {
    Site& site = m_sites.emplace_back();
    site.portName = portName;
    if (!site.pty->ok() || !site.pty->mapPort(portName))
      return site;
    QProcessEnvironment e = m_home->environment();
    for (const QString& key : env.keys())
      e.insert(key, env.value(key));
    site.process.setProcessEnvironment(e);
    site.process.start(QStringLiteral(KALDEN_BINARY), QStringList{"serve", "--port", portName} + extra);
    return site;
  }

  // A broker that lets in only the user counter, with LoginPassword; its
  // password file in keys.
  static constexpr char LoginPassword[] = "right-Xq7p";
  bool startBrokerWithLogin(const QTemporaryDir& keys) {
    m_broker.reset();
    if (!run("mosquitto_passwd", {"-c", "-b", keys.filePath("passwd"), "counter", LoginPassword}))
      return false;
    m_broker = std::make_unique<MqttBroker>("allow_anonymous false\npassword_file " + keys.filePath("passwd") +
                                            "\n");
    return m_broker->start();
  }
  // The password in a file of the mode given.
  static bool writePasswordFile(const QString& path, int mode) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(LoginPassword) + "\n") > 0 &&
           f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
           ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
  }

  // serve on COM5 of site s1 at the broker, joined.
  Site* joinedSite(const QStringList& extra = {}) {
    Site& site = startSite("COM5", QStringList{"--mqtt", m_broker->url(), "--site", "s1"} + extra);
    if (!site.waitForErr("joined the broker")) {
      qWarning().noquote() << site.err;
      return nullptr;
    }
    return &site;
  }

 private slots:
  void initTestCase() {
    if (!MqttBroker::Available())
      QSKIP("mosquitto and mosquitto-clients are not installed (scripts/test.sh installs them)");
  }
  void init() {
    m_home = std::make_unique<KaldenHome>();
    QVERIFY(m_home->ok());
    m_broker = std::make_unique<MqttBroker>();
    QVERIFY2(m_broker->start(), qPrintable(m_broker->log()));
  }
  void cleanup() {
    for (Site& s : m_sites) {
      if (s.process.state() != QProcess::NotRunning) {
        s.process.kill();
        s.process.waitForFinished();
      }
    }
    m_sites.clear();
    m_broker.reset();
    m_home.reset();
  }

  void setReachesTheWireAndRetainedStateFollows_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("colour");
    QTest::newRow("bare number") << QByteArray("120") << frameOf(3, 2, 120, 250) << "green";
    QTest::newRow("bare number, line end") << QByteArray("7\n") << frameOf(3, 2, 7, 250) << "green";
    QTest::newRow("update line") << QByteArray("places=120 colour=red") << frameOf(3, 1, 120, 250) << "red";
    QTest::newRow("JSON") << QByteArray(R"({"places":120,"colour":"red","brightness":200})")
                          << frameOf(3, 1, 120, 200) << "red";
    QTest::newRow("JSON, names as a dashboard sends them")
        << QByteArray(R"({"colour":"light blue","places":"1200"})") << frameOf(3, 6, 1200, 250) << "light blue";
  }
  void setReachesTheWireAndRetainedStateFollows() {
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    QFETCH(QString, colour);
    Site* site = joinedSite();
    QVERIFY(site);
    MqttSubscriber now(*m_broker, {"kalden/s1/COM5/D3/state"});
    QVERIFY(now.ready());
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", payload));
    QVERIFY2(site->waitForFrame(frame), qPrintable(site->wire.toHex(' ')));
    QVERIFY(!now.waitFor(" kalden/s1/COM5/D3/state ").isEmpty());

    // A subscriber that comes later is told what the board shows.
    MqttSubscriber late(*m_broker, {"kalden/s1/COM5/#"});
    QVERIFY(late.ready());
    const QString line = late.waitFor(" kalden/s1/COM5/D3/state ");
    QVERIFY2(line.startsWith("1 "), qPrintable(line));
    const QJsonObject state = QJsonDocument::fromJson(late.payloads("kalden/s1/COM5/D3/state").back()).object();
    QCOMPARE(state["address"].toString(), QString("D3"));
    QCOMPARE(state["colour"].toString(), colour);
    QCOMPARE(state["places"].toInt(), quint8(frame[3]) * 256 + quint8(frame[4]));
    QCOMPARE(state["brightness"].toInt(), int(quint8(frame[6])));
    QCOMPARE(state["frame"].toString().toLatin1(), frame.toHex(' ').toUpper());
    const QDateTime sent = QDateTime::fromString(state["sent"].toString(), Qt::ISODateWithMs);
    QVERIFY2(sent.isValid() && qAbs(sent.msecsTo(QDateTime::currentDateTimeUtc())) < 60000,
             qPrintable(state["sent"].toString()));
    QVERIFY(late.waitFor("1 kalden/s1/COM5/status online").size() > 0);
  }

  void badPayloadChangesNothingAndIsAnswered_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");
    QTest::newRow("not a number") << "D3" << QByteArray("twelve") << R"(unknown field "twelve")";
    QTest::newRow("out of range") << "D3" << QByteArray("1201") << "value out of range: places=1201 (0 to 1200)";
    QTest::newRow("negative") << "D3" << QByteArray("-1") << "unknown field";
    QTest::newRow("unknown field") << "D3" << QByteArray("places=5 speed=3") << R"(unknown field "speed=3")";
    QTest::newRow("JSON unknown field") << "D3" << QByteArray(R"({"places":5,"speed":3})") << "unknown field";
    QTest::newRow("JSON fraction") << "D3" << QByteArray(R"({"places":5.5})") << "value out of range";
    QTest::newRow("JSON smuggled field")
        << "D3" << QByteArray(R"({"places":"5 colour=red"})") << "value out of range";
    QTest::newRow("JSON, spaces between digits")
        << "D3" << QByteArray(R"({"places":"1 2 3"})") << "value out of range: places=1 2 3 (0 to 1200)";
    QTest::newRow("JSON, tab between digits")
        << "D3" << QByteArray(R"({"places":"4\t5"})") << "value out of range: places=4\t5 (0 to 1200)";
    QTest::newRow("JSON, spaced-out colour name") << "D3" << QByteArray(R"({"colour":"r e d","places":"1\n0"})")
                                                  << "value out of range: colour=r e d (1 to 7 or a colour name)";
    QTest::newRow("JSON, space in a name")
        << "D3" << QByteArray(R"({"pla ces":77})") << R"(unknown field "pla ces=77" (use colour=)";
    QTest::newRow("JSON, name wrapped in '='")
        << "D3" << QByteArray(R"({"=places=":78})") << R"(unknown field "=places==78" (use colour=)";
    QTest::newRow("JSON, name given twice")
        << "D3" << QByteArray(R"({"places":5,"places":6})") << "places given twice";
    QTest::newRow("JSON, 1e300") << "D3" << QByteArray(R"({"places":1e300})")
                                 << "value out of range: places=1e300 (0 to 1200)";
    QTest::newRow("JSON, 9.3e18") << "D3" << QByteArray(R"({"places":9.3e18})")
                                  << "value out of range: places=9.3e18 (0 to 1200)";
    QTest::newRow("JSON, -1e19") << "D3" << QByteArray(R"({"brightness":-1e19})")
                                 << "value out of range: brightness=-1e19 (1 to 250)";
    QTest::newRow("invalid JSON") << "D3" << QByteArray(R"({"places":5)") << "invalid JSON";
    QTest::newRow("JSON not an object") << "D3" << QByteArray("[5]") << "unknown field";
    QTest::newRow("5000 bytes") << "D3" << QByteArray(5000, '1') << "payload too long (more than 4096 bytes)";
    QTest::newRow("invalid UTF-8") << "D3" << QByteArray("places=5 \xC3\x28") << "payload is not UTF-8 text";
    QTest::newRow("board not served") << "D7" << QByteArray("5") << "unknown board D7 (not on this line)";
    QTest::newRow("board name in the wrong case") << "d3" << QByteArray("5") << R"(invalid address "d3")";
    QTest::newRow("not a board") << "D10" << QByteArray("5") << R"(unknown board "D10")";
  }
  void badPayloadChangesNothingAndIsAnswered() {
    QFETCH(QString, board);
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    Site* site = joinedSite({"--address", "D3"});
    QVERIFY(site);
    MqttSubscriber errors(*m_broker, {"kalden/s1/COM5/+/error"});
    QVERIFY(errors.ready());
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "10"));
    QVERIFY(site->waitForFrame(frameOf(3, 2, 10, 250)));

    QVERIFY(m_broker->publish(QStringLiteral("kalden/s1/COM5/%1/set").arg(board), payload));
    const QString answer = errors.waitFor(QStringLiteral(" kalden/s1/COM5/%1/error ").arg(board));
    QVERIFY2(answer.startsWith("0 ") && answer.contains(error), qPrintable(answer));
    // Then a good one: it is the only frame after the first, so the bad one
    // changed nothing on the board.
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "brightness=9"));
    QVERIFY(site->waitForFrame(frameOf(3, 2, 10, 9)));
    QCOMPARE(site->frames(), (QList<QByteArray>{frameOf(3, 2, 10, 250), frameOf(3, 2, 10, 9)}));
  }

  void setOnALevelThatIsNoBoardChangesNothing_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("fields in the level") << "D3 places=55" << QByteArray("colour=blue");
    QTest::newRow("a field in the level") << "D4 brightness=9" << QByteArray("5");
    QTest::newRow("the socket's frame word") << "frame" << QByteArray("FF D5 02 00 05 00 FA FD");
    QTest::newRow("space before the board") << " D4" << QByteArray("5");
    QTest::newRow("space after the board") << "D4 " << QByteArray("5");
    QTest::newRow("empty level") << "" << QByteArray("5");
  }
  void setOnALevelThatIsNoBoardChangesNothing() {
    QFETCH(QString, level);
    QFETCH(QByteArray, payload);
    Site* site = joinedSite();
    QVERIFY(site);
    MqttSubscriber errors(*m_broker, {"kalden/s1/COM5/+/error"});
    QVERIFY(errors.ready());
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "10"));
    QVERIFY(site->waitForFrame(frameOf(3, 2, 10, 250)));

    // Twice, and one line in the log says it is ignored.
    const QString topic = QStringLiteral("kalden/s1/COM5/%1/set").arg(level);
    QVERIFY(m_broker->publish(topic, payload));
    QVERIFY(m_broker->publish(topic, payload));
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "brightness=9"));
    QVERIFY(site->waitForFrame(frameOf(3, 2, 10, 9)));
    QCOMPARE(site->frames(), (QList<QByteArray>{frameOf(3, 2, 10, 250), frameOf(3, 2, 10, 9)}));
    QVERIFY2(site->waitForErr("kalden serve: ignoring sets at " + topic + ": unknown board"),
             qPrintable(site->err));
    QCOMPARE(site->countInErr("ignoring sets at"), 1);
    // Answers go out in order: once this one is in, no other came before it.
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "places=1201"));
    QVERIFY(!errors.waitFor(" kalden/s1/COM5/D3/error ").isEmpty());
    QCOMPARE(errors.lines().filter("/error ").size(), 1);
  }

  void levelsThatAreNoBoardDoNotFillTheLog() {
    Site* site = joinedSite();
    QVERIFY(site);
    for (int n = 0; n < 40; ++n)
      QVERIFY(m_broker->publish(QStringLiteral("kalden/s1/COM5/board%1/set").arg(n), "5"));
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "7"));
    QVERIFY(site->waitForFrame(frameOf(3, 2, 7, 250)));
    QVERIFY2(site->waitForErr("further levels that are no board are ignored without a word"),
             qPrintable(site->err));
    QCOMPARE(site->countInErr("ignoring sets at"), 32);
    QCOMPARE(site->frames().size(), 1);
  }

  void emptyPayloadClearsARetainedSetQuietly() {
    Site* site = joinedSite();
    QVERIFY(site);
    MqttSubscriber errors(*m_broker, {"kalden/s1/COM5/+/error"});
    QVERIFY(errors.ready());
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "", true));
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "4"));
    QVERIFY(site->waitForFrame(frameOf(3, 2, 4, 250)));
    QCOMPARE(site->frames().size(), 1);
    QVERIFY(errors.payloads("kalden/s1/COM5/D3/error").isEmpty());
  }

  void twoSitesFromOnePublisher() {
    Site& a = startSite("COM5", {"--mqtt", m_broker->url(), "--site", "north"});
    Site& b = startSite("COM6", {"--mqtt", m_broker->url(), "--site", "south"});
    QVERIFY2(a.waitForErr("joined the broker"), qPrintable(a.err));
    QVERIFY2(b.waitForErr("joined the broker"), qPrintable(b.err));
    QVERIFY(m_broker->publish("kalden/north/COM5/D1/set", "11"));
    QVERIFY(m_broker->publish("kalden/south/COM6/D1/set", "22"));
    QVERIFY(m_broker->publish("kalden/north/COM5/D2/set", "12"));
    QVERIFY(a.waitForFrame(frameOf(2, 2, 12, 250)));
    QVERIFY(b.waitForFrame(frameOf(1, 2, 22, 250)));
    QCOMPARE(a.frames(), (QList<QByteArray>{frameOf(1, 2, 11, 250), frameOf(2, 2, 12, 250)}));
    QCOMPARE(b.frames(), QList<QByteArray>{frameOf(1, 2, 22, 250)});
  }

  void throughABridgeThatIsCutAndRestored() {
    // The site's serve talks to the site broker; the publisher to the
    // central one; Mosquitto's own bridge joins the two.
    MqttBroker& central = *m_broker;
    MqttBroker site(QStringLiteral("connection central\naddress 127.0.0.1:%1\ntopic kalden/# both 1\n"
                                   "cleansession false\nrestart_timeout 1\n")
                        .arg(central.port()));
    QVERIFY2(site.start(), qPrintable(site.log()));
    Site& serve = startSite("COM5", {"--mqtt", site.url(), "--site", "north"});
    QVERIFY2(serve.waitForErr("joined the broker"), qPrintable(serve.err));
    // The bridge is up once a set from the centre gets through.
    const QDeadlineTimer deadline(20000);
    while (!serve.waitForFrame(frameOf(1, 2, 31, 250), 500) && !deadline.hasExpired())
      QVERIFY(central.publish("kalden/north/COM5/D1/set", "31"));
    QVERIFY(serve.waitForFrame(frameOf(1, 2, 31, 250), 0));
    MqttSubscriber centre(central, {"kalden/north/COM5/D1/state"});
    QVERIFY(centre.ready());
    QVERIFY2(!centre.waitFor("1 kalden/north/COM5/D1/state").isEmpty(), qPrintable(centre.lines().join('\n')));

    // Cut: the central broker goes, and comes back with nothing kept. The
    // latest sets are retained there, published before the bridge is back.
    central.kill();
    QVERIFY(central.start());
    QVERIFY(central.publish("kalden/north/COM5/D1/set", "32", true));
    QVERIFY(central.publish("kalden/north/COM5/D2/set", "places=33 colour=red", true));
    QVERIFY2(serve.waitForFrame(frameOf(1, 2, 32, 250), 30000), qPrintable(site.log()));
    QVERIFY(serve.waitForFrame(frameOf(2, 1, 33, 250)));
    QCOMPARE(serve.process.state(), QProcess::Running);
  }

  void setsPublishedWhileServeWasAwayArriveWhenItIsBack() {
    Site* first = joinedSite();
    QVERIFY(first);
    first->process.terminate();
    QVERIFY(first->process.waitForFinished(5000));
    // Not retained: only the broker's keeping of serve's session carries it.
    QVERIFY(m_broker->publish("kalden/s1/COM5/D5/set", "55"));
    Site* second = joinedSite();
    QVERIFY(second);
    QVERIFY(second->waitForFrame(frameOf(5, 2, 55, 250)));
  }

  void brokerKilledInAFloodAndRestarted() {
    Site* site = joinedSite();
    QVERIFY(site);
    std::vector<std::unique_ptr<QProcess>> flood;
    for (int d = 0; d <= 9; ++d) {
      auto p = std::make_unique<QProcess>();
      p->start("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(m_broker->port()), "-t",
                                 QStringLiteral("kalden/s1/COM5/D%1/set").arg(d), "-l"});
      QVERIFY(p->waitForStarted());
      QByteArray lines;
      for (int n = 0; n < 3000; ++n)
        lines += QByteArray::number(n % 1000) + '\n';
      // Handed over now: QProcess writes only from an event loop, and none
      // runs while the line is read below.
      p->write(lines);
      QVERIFY(p->waitForBytesWritten(10000));
      p->closeWriteChannel();
      flood.push_back(std::move(p));
    }
    // Killed while the sets pour in and the line is busy with them.
    const QDeadlineTimer busy(15000);
    while (site->frames().size() < 10 && !busy.hasExpired())
      site->wire += site->pty->readAll(50);
    QVERIFY2(site->frames().size() >= 10, qPrintable(QString::number(site->frames().size())));
    m_broker->kill();
    QVERIFY2(site->waitForErr("lost the broker"), qPrintable(site->err));
    for (auto& p : flood) {
      p->kill();
      p->waitForFinished();
    }
    QCOMPARE(site->countInErr("lost the broker"), 1);

    // The line and the local clients go on meanwhile.
    QLocalSocket client;
    client.connectToServer(m_home->socketPath("COM5"));
    QVERIFY(client.waitForConnected(5000));
    client.write("D0 places=777\n");
    QVERIFY(client.waitForReadyRead(10000));
    QCOMPARE(client.readLine(), QByteArray("ok D0 [FF D0 02 03 09 00 FA FD]\n"));
    QVERIFY(site->waitForFrame(frameOf(0, 2, 777, 250)));

    QVERIFY(m_broker->start());
    for (int d = 0; d <= 9; ++d)
      QVERIFY(
          m_broker->publish(QStringLiteral("kalden/s1/COM5/D%1/set").arg(d), QByteArray::number(1100 + d), true));
    QVERIFY2(site->waitForErr("is back", 40000), qPrintable(site->err));
    const qsizetype backAt = site->frames().size();
    for (int d = 0; d <= 9; ++d)
      QVERIFY2(site->waitForFrame(frameOf(d, 2, 1100 + d, 250)), qPrintable(QString::number(d)));
    // Nothing stale goes before them: what was left of the flood is at most
    // one frame a board (and one on its way), so no more than 21 frames
    // come from the return on; and nothing older follows any of them.
    const QList<QByteArray> wire = site->frames();
    QVERIFY2(wire.size() - backAt <= 21, qPrintable(QString::number(wire.size() - backAt)));
    for (int d = 0; d <= 9; ++d) {
      const auto last = std::find_if(wire.rbegin(), wire.rend(),
                                     [&](const QByteArray& f) { return f[1] == char(0xD0 + d); });
      QCOMPARE(*last, frameOf(d, 2, 1100 + d, 250));
    }
    QCOMPARE(site->process.state(), QProcess::Running);
    MqttSubscriber after(*m_broker, {"kalden/s1/COM5/status"});
    QVERIFY(!after.waitFor("1 kalden/s1/COM5/status online").isEmpty());
  }

  void brokerThatStopsAnsweringHoldsUpNothing() {
    Site* site = joinedSite();
    QVERIFY(site);
    MqttSubscriber states(*m_broker, {"kalden/s1/COM5/+/state"});
    QVERIFY(states.ready());
    QLocalSocket client;
    client.connectToServer(m_home->socketPath("COM5"));
    QVERIFY(client.waitForConnected(5000));

    // More states than serve has out unacknowledged at a time (20): the
    // rest wait in serve, and the line and the local client go on.
    m_broker->pause();
    for (int n = 0; n < 40; ++n) {
      const int d = n % 10;
      client.write(QStringLiteral("D%1 places=%2\n").arg(d).arg(n).toUtf8());
      QVERIFY(client.waitForReadyRead(10000));
      QVERIFY(client.readLine().startsWith("ok D" + QByteArray::number(d)));
      QVERIFY(site->waitForFrame(frameOf(d, 2, n, 250)));
    }
    client.write("D0 places=1200 colour=red brightness=7\n");
    QVERIFY(client.waitForReadyRead(10000));
    QVERIFY2(site->waitForFrame(frameOf(0, 1, 1200, 7)), qPrintable(site->wire.toHex(' ')));
    QCOMPARE(site->countInErr("lost the broker"), 0);

    // Once the broker reads again, what waited goes out, up to the latest.
    m_broker->resume();
    const QString lastOfD9 = QStringLiteral(
        "kalden/s1/COM5/D9/state {\"address\":\"D9\",\"brightness\":250,"
        "\"colour\":\"green\",\"frame\":\"FF D9 02 00 27 00 FA FD\"");
    QVERIFY2(!states.waitFor(lastOfD9).isEmpty(), qPrintable(states.lines().join('\n')));
    const QString last = states.waitFor(QStringLiteral("\"brightness\":7,"));
    QVERIFY2(last.startsWith("0 kalden/s1/COM5/D0/state "), qPrintable(states.lines().join('\n')));
    QCOMPARE(site->process.state(), QProcess::Running);
  }

  void brokerAwayAtStartIsJoinedWhenItComes() {
    m_broker->kill();
    Site& site = startSite("COM5", {"--mqtt", m_broker->url(), "--site", "s1"});
    QVERIFY2(site.waitForErr("cannot join the broker"), qPrintable(site.err));
    QLocalSocket client;
    client.connectToServer(m_home->socketPath("COM5"));
    QVERIFY(client.waitForConnected(5000));
    client.write("D2 places=5\n");
    QVERIFY(client.waitForReadyRead(10000));
    QCOMPARE(client.readLine(), QByteArray("ok D2 [FF D2 02 00 05 00 FA FD]\n"));
    QVERIFY(site.waitForFrame(frameOf(2, 2, 5, 250)));

    QVERIFY(m_broker->start());
    QVERIFY(m_broker->publish("kalden/s1/COM5/D2/set", "6", true));
    QVERIFY2(site.waitForErr("joined the broker", 40000), qPrintable(site.err));
    QVERIFY(site.waitForFrame(frameOf(2, 2, 6, 250)));
    QCOMPARE(site.countInErr("cannot join the broker"), 1);
  }

  void statusTurnsOfflineWhenServeEnds_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGKILL: the last will") << int(SIGKILL);
    QTest::newRow("SIGTERM: said on the way out") << int(SIGTERM);
  }
  void statusTurnsOfflineWhenServeEnds() {
    QFETCH(int, signal);
    Site* site = joinedSite();
    QVERIFY(site);
    MqttSubscriber watcher(*m_broker, {"kalden/s1/COM5/status"});
    QVERIFY(!watcher.waitFor("1 kalden/s1/COM5/status online").isEmpty());
    ::kill(pid_t(site->process.processId()), signal);
    QVERIFY(site->process.waitForFinished(5000));
    if (signal == SIGTERM) {
      // A clean end, with nothing left behind (the sanitizer build checks).
      QCOMPARE(site->process.exitStatus(), QProcess::NormalExit);
      QCOMPARE(site->process.exitCode(), 0);
    }
    QVERIFY2(!watcher.waitFor("0 kalden/s1/COM5/status offline").isEmpty(), qPrintable(m_broker->log()));
    MqttSubscriber late(*m_broker, {"kalden/s1/COM5/status"});
    QVERIFY(!late.waitFor("1 kalden/s1/COM5/status offline").isEmpty());
  }

  // A server with more than a thousand local clients says its goodbye as
  // any other: the broker's descriptor, made after them, lies past what
  // select() can wait for.
  void offlineGoesOutPastAThousandClients() {
    constexpr int clients = 1100;
    rlimit files{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    if (files.rlim_max < rlim_t(clients + 100) || ::setrlimit(RLIMIT_NOFILE, &files) != 0)
      QSKIP("this test may not open enough files");
    Site* site = joinedSite();
    QVERIFY(site);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_home->socketPath("COM5"));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    std::vector<int> fds;
    const auto closeAll = qScopeGuard([&] {
      for (int fd : fds)
        ::close(fd);
    });
    for (int i = 0; i < clients; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      QVERIFY(fd >= 0);
      fds.push_back(fd);
      QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // The last is answered once serve has taken every one before it.
    QCOMPARE(::send(fds.back(), "D1 places=1\n", 12, MSG_NOSIGNAL), ssize_t(12));
    pollfd answered{fds.back(), POLLIN, 0};
    QCOMPARE(::poll(&answered, 1, 20000), 1);

    m_broker->kill();
    QVERIFY2(site->waitForErr("lost the broker"), qPrintable(site->err));
    QVERIFY(m_broker->start());
    QVERIFY2(site->waitForErr("is back", 40000), qPrintable(site->err));
    MqttSubscriber watcher(*m_broker, {"kalden/s1/COM5/status"});
    QVERIFY(!watcher.waitFor("1 kalden/s1/COM5/status online").isEmpty());
    ::kill(pid_t(site->process.processId()), SIGTERM);
    QVERIFY(site->process.waitForFinished(10000));
    QCOMPARE(site->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(site->process.exitCode(), 0);
    QVERIFY2(!watcher.waitFor("0 kalden/s1/COM5/status offline").isEmpty(), qPrintable(m_broker->log()));
  }

  void refusedLoginOrCertificateIsOneLineAndNoBusyLoop_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");
    QTest::newRow("wrong password") << "password"
                                    << "refused the login";
    QTest::newRow("certificate from another CA") << "other CA"
                                                 << "certificate verify failed";
    QTest::newRow("certificate for another name") << "other name"
                                                  << "certificate verify failed";
  }
  void refusedLoginOrCertificateIsOneLineAndNoBusyLoop() {
    QFETCH(QString, kind);
    QFETCH(QString, line);
    m_broker.reset();
    QTemporaryDir keys;
    QStringList args;
    QProcessEnvironment env;
    QString config;
    if (kind == "password") {
      QVERIFY(run("mosquitto_passwd", {"-c", "-b", keys.filePath("passwd"), "counter", "right"}));
      config = "allow_anonymous false\npassword_file " + keys.filePath("passwd") + "\n";
      env.insert("KALDEN_MQTT_PASSWORD", "wrong");
      args << "--mqtt-user"
           << "counter";
    } else {
      QVERIFY(
          makeCertificates(keys.path(), "ca", "server", kind == "other name" ? "broker.example" : "127.0.0.1"));
      QVERIFY(makeCertificates(keys.path(), "other", "unused", "127.0.0.1"));
      config = QStringLiteral(
                   "listener PORT 127.0.0.1\nallow_anonymous true\ncertfile %1/server.pem\n"
                   "keyfile %1/server.key\n")
                   .arg(keys.path());
      args << "--mqtt-ca" << keys.filePath(kind == "other CA" ? "other.pem" : "ca.pem");
    }
    m_broker = std::make_unique<MqttBroker>(config);
    QVERIFY2(m_broker->start(), qPrintable(m_broker->log()));
    const QString url = kind == "password" ? m_broker->url()
                                           : QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker->port());
    // The broker's probe at its start is in its log before serve comes.
    QVERIFY2(QTest::qWaitFor([&] { return !m_broker->connectionTimes().isEmpty(); }, 10000),
             qPrintable(m_broker->log()));
    const qsizetype probes = m_broker->connectionTimes().size();
    Site& site = startSite("COM5", QStringList{"--mqtt", url, "--site", "s1"} + args, env);
    QVERIFY2(site.waitForErr("cannot join the broker"), qPrintable(site.err));
    QVERIFY2(site.err.contains(line), qPrintable(site.err));
    QVERIFY(!site.err.contains("wrong"));

    // serve's attempts as the broker saw them: after the first, waits of 1,
    // 2 and 4 s, each within a quarter either side, so the third attempt
    // comes at least 2.25 s after the first and the fourth 5.25 s; a serve
    // that tried again at once, or every second, is there within 3. The
    // broker stamps whole seconds, which takes up to one off each gap.
    // (bench_serve measures the processor time serve takes meanwhile.)
    const auto attempts = [&] { return m_broker->connectionTimes().mid(probes); };
    QVERIFY2(QTest::qWaitFor([&] { return attempts().size() >= 4; }, 40000), qPrintable(m_broker->log()));
    const QList<qint64> at = attempts();
    QVERIFY2(at[2] - at[0] >= 2 && at[3] - at[0] >= 5, qPrintable(m_broker->log()));
    QCOMPARE(site.countInErr("cannot join the broker"), 1);
    QCOMPARE(site.process.state(), QProcess::Running);
  }

  // The environment serve runs with: it holds the password that was handed
  // there only until serve has read it; the rest stays as it was.
  void thePasswordLeavesTheEnvironmentOnceRead_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("from $KALDEN_MQTT_PASSWORD") << false;
    QTest::newRow("from a file, the variable set too") << true;
  }
  void thePasswordLeavesTheEnvironmentOnceRead() {
    QFETCH(bool, fromFile);
    QTemporaryDir keys;
    QVERIFY(startBrokerWithLogin(keys));
    const QString inEnvironment = fromFile ? "unused-Zr4k" : LoginPassword;
    QStringList args{"--mqtt-user", "counter"};
    if (fromFile) {
      const QString file = keys.filePath("password");
      QVERIFY(writePasswordFile(file, 0600));
      args << "--mqtt-password-file" << file;
    }
    QProcessEnvironment env;
    env.insert("KALDEN_MQTT_PASSWORD", inEnvironment);
    Site& site = startSite("COM5", QStringList{"--mqtt", m_broker->url(), "--site", "s1"} + args, env);
    // Joined: the password was read and taken.
    QVERIFY2(site.waitForErr("joined the broker"), qPrintable(site.err + m_broker->log()));
    QFile environ(QStringLiteral("/proc/%1/environ").arg(site.process.processId()));
    QVERIFY(environ.open(QIODevice::ReadOnly));
    const QByteArray block = environ.readAll();
    QVERIFY(!block.contains(inEnvironment.toUtf8()));
    QVERIFY(!block.contains("KALDEN_MQTT_PASSWORD"));
    QVERIFY(block.contains("\0XDG_STATE_HOME=" + QFile::encodeName(m_home->statePath()) + '\0'));
    QVERIFY(!site.err.contains("warning"));
  }

  // A password file others may read is a leak, but no reason to leave the
  // boards: serve uses it and says so once.
  void aPasswordFileOthersMayReadIsUsedWithOneWarning_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("warned");
    QTest::newRow("the owner's alone") << 0600 << false;
    QTest::newRow("the group may read") << 0640 << true;
    QTest::newRow("everyone may read") << 0644 << true;
  }
  void aPasswordFileOthersMayReadIsUsedWithOneWarning() {
    QFETCH(int, mode);
    QFETCH(bool, warned);
    QTemporaryDir keys;
    QVERIFY(startBrokerWithLogin(keys));
    const QString file = keys.filePath("password");
    QVERIFY(writePasswordFile(file, mode));
    Site& site = startSite("COM5", {"--mqtt", m_broker->url(), "--site", "s1", "--mqtt-user", "counter",
                                    "--mqtt-password-file", file});
    QVERIFY2(site.waitForErr("joined the broker"), qPrintable(site.err + m_broker->log()));
    const QString warning = "kalden serve: warning: others may read the password file \"" + file +
                            "\": keep it to its owner (chmod 600)\n";
    QCOMPARE(site.countInErr(warning), warned ? 1 : 0);
    QCOMPARE(site.countInErr("warning"), warned ? 1 : 0);
    QVERIFY(!site.err.contains(LoginPassword));
  }

  void tlsWithTheBrokersCaJoins() {
    m_broker.reset();
    QTemporaryDir keys;
    QVERIFY(makeCertificates(keys.path(), "ca", "server", "127.0.0.1"));
    m_broker = std::make_unique<MqttBroker>(QStringLiteral("listener PORT 127.0.0.1\nallow_anonymous "
                                                           "true\ncertfile %1/server.pem\nkeyfile %1/server.key\n")
                                                .arg(keys.path()));
    QVERIFY2(m_broker->start(), qPrintable(m_broker->log()));
    Site& site = startSite("COM5", {"--mqtt", QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker->port()),
                                    "--site", "s1", "--mqtt-ca", keys.filePath("ca.pem")});
    QVERIFY2(site.waitForErr("joined the broker"), qPrintable(site.err));
    QVERIFY(m_broker->publish("kalden/s1/COM5/D4/set", "44", false, {"--cafile", keys.filePath("ca.pem")}));
    QVERIFY(site.waitForFrame(frameOf(4, 2, 44, 250)));
  }

  void discoveryPublishesEveryBoardAndRemovesTheOthers() {
    QTemporaryDir dir;
    QFile conf(dir.filePath("COM5.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("[serve]\nport=COM5\nmqtt=%1\nsite=north\naddress=D1,D3\ndiscovery=true\n")
                   .arg(m_broker->url())
                   .toUtf8());
    conf.close();
    Site& first = startSite("COM5", {"--config", conf.fileName()});
    QVERIFY2(first.waitForErr("joined the broker"), qPrintable(first.err));
    MqttSubscriber dashboard(*m_broker, {"homeassistant/#"});
    QVERIFY(dashboard.ready());
    QVERIFY(!dashboard.waitFor("homeassistant/select/kalden_north_COM5/d3_colour/config").isEmpty());
    const QJsonObject places =
        QJsonDocument::fromJson(
            dashboard.payloads("homeassistant/number/kalden_north_COM5/d1_places/config").value(0))
            .object();
    QCOMPARE(places["command_topic"].toString(), QString("kalden/north/COM5/D1/set"));
    QCOMPARE(places["state_topic"].toString(), QString("kalden/north/COM5/D1/state"));
    QCOMPARE(places["min"].toInt(), 0);
    QCOMPARE(places["max"].toInt(), 1200);
    QCOMPARE(places["availability"].toArray().at(0)["topic"].toString(), QString("kalden/north/COM5/status"));
    // What the dashboard sends for a number it sets.
    QVERIFY(m_broker->publish("kalden/north/COM5/D1/set", R"({"places":42})"));
    QVERIFY(first.waitForFrame(frameOf(1, 2, 42, 250)));
    first.process.terminate();
    QVERIFY(first.process.waitForFinished(5000));

    // D1 taken off the line: its entities go.
    Site& second = startSite("COM5", {"--config", conf.fileName(), "--address", "D3"});
    QVERIFY2(second.waitForErr("joined the broker"), qPrintable(second.err));
    // The last of D1's removals (empty payloads, as they come live).
    QVERIFY(dashboard.waitForLine("0 homeassistant/select/kalden_north_COM5/d1_colour/config "));
    MqttSubscriber late(*m_broker, {"homeassistant/#"});
    QVERIFY(late.ready());
    QVERIFY(!late.waitFor("d3_brightness/config").isEmpty());
    QStringList configs;
    for (const QString& l : late.lines()) {
      if (l.contains("/config "))
        configs << l.section(u' ', 1, 1);
    }
    configs.sort();
    QCOMPARE(configs, (QStringList{"homeassistant/number/kalden_north_COM5/d3_brightness/config",
                                   "homeassistant/number/kalden_north_COM5/d3_places/config",
                                   "homeassistant/select/kalden_north_COM5/d3_colour/config"}));
  }

  void startRefusesWhatCannotWork_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("password over plain mqtt to another host")
        << QStringList{"--mqtt", "mqtt://broker.example", "--mqtt-user", "u"} << "secret"
        << "use mqtts://broker.example, or --mqtt-allow-plain";
    QTest::newRow("password in the URL") << QStringList{"--mqtt", "mqtt://u:secret@127.0.0.1"} << ""
                                         << "--mqtt names no user or password";
    QTest::newRow("password without a user") << QStringList{"--mqtt", "mqtt://127.0.0.1"} << "secret"
                                             << "a password needs --mqtt-user";
    QTest::newRow("not an MQTT URL") << QStringList{"--mqtt", "http://127.0.0.1"} << ""
                                     << "use mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    QTest::newRow("wildcard in the site") << QStringList{"--mqtt", "mqtt://127.0.0.1", "--site", "a+b"} << ""
                                          << "which a topic cannot";
    QTest::newRow("broker option without --mqtt") << QStringList{"--site", "s1"} << ""
                                                  << "--site needs --mqtt URL";
    QTest::newRow("CA over plain mqtt")
        << QStringList{"--mqtt", "mqtt://127.0.0.1", "--mqtt-ca", "/etc/hostname"} << ""
        << "--mqtt-ca needs mqtts://";
    QTest::newRow("password file that is a FIFO")
        << QStringList{"--mqtt", "mqtts://127.0.0.1", "--mqtt-user", "u", "--mqtt-password-file", "FIFO"} << ""
        << "it is a FIFO";
    // A user's link to a file of root's, for root to send as its password.
    QTest::newRow("password file that is a user's link to root's file")
        << QStringList{"--mqtt", "mqtt://127.0.0.1", "--mqtt-user", "u", "--mqtt-password-file", "USERLINK"} << ""
        << "(uid 65534), leading to ";
  }
  void startRefusesWhatCannotWork() {
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const QString fifo = m_broker->folder() + "/fifo";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    args.replaceInStrings(QRegularExpression("^FIFO$"), fifo);
    if (args.contains("USERLINK")) {
      if (::geteuid() != 0)
        QSKIP("only root can make another user's link");
      const QString secret = m_broker->folder() + "/root-file", link = m_broker->folder() + "/user-link";
      QFile file(secret);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write("secret\n"), 7);
      file.close();
      QVERIFY(QFile::link(secret, link));
      QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
      args.replaceInStrings(QRegularExpression("^USERLINK$"), link);
    }
    PtyPair pty;
    QVERIFY(pty.mapPort("COM5"));
    QProcess p;
    QProcessEnvironment env = m_home->environment();
    env.insert("KALDEN_MQTT_PASSWORD", password);
    p.setProcessEnvironment(env);
    p.start(KALDEN_BINARY, QStringList{"serve", "--port", "COM5"} + args);
    QVERIFY(p.waitForFinished(10000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 2);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY2(!err.contains("secret"), qPrintable(err));
    QVERIFY(pty.slaveIsFree());
  }

  // A broker that takes serve's login but refuses its subscription (an ACL
  // of Mosquitto's dynamic security, which checks subscriptions as they
  // are made; a plain acl_file grants them and filters at delivery) leaves
  // serve deaf: it says so once, never says "online", and tries again on
  // the back-off until the broker lets it subscribe.
  void refusedSubscriptionIsToldOnceAndTriedAgain() {
    QString plugin;
    for (const QString dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
      if (QFile::exists(dir + "/mosquitto_dynamic_security.so"))
        plugin = dir + "/mosquitto_dynamic_security.so";
    }
    if (plugin.isEmpty())
      QSKIP("mosquitto's dynamic security plugin is not installed");
    QTemporaryDir keys;
    const QString acl = keys.filePath("dynamic-security.json");
    const auto writeAcl = [&](bool denySets) {
      QFile f(acl);
      const QByteArray deny =
          R"([{"acltype":"subscribePattern","topic":"kalden/s1/COM5/+/set","priority":1,"allow":false}])";
      return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
             f.write(R"({"defaultACLAccess":{"publishClientSend":true,"publishClientReceive":true,)"
                     R"("subscribe":true,"unsubscribe":true},"clients":[],)"
                     R"("groups":[{"groupname":"anonymous","roles":[{"rolename":"serve"}]}],)"
                     R"("roles":[{"rolename":"serve","acls":)" +
                     (denySets ? deny : QByteArray("[]")) + R"(}],"anonymousGroup":"anonymous"})") > 0;
    };
    QVERIFY(writeAcl(true));
    m_broker = std::make_unique<MqttBroker>("plugin " + plugin + "\nplugin_opt_config_file " + acl + "\n");
    QVERIFY2(m_broker->start(), qPrintable(m_broker->log()));
    MqttSubscriber status(*m_broker, {"kalden/s1/COM5/status"});
    QVERIFY(status.ready());

    Site& site = startSite("COM5", {"--mqtt", m_broker->url(), "--site", "s1"});
    QVERIFY2(site.waitForErr("kalden serve: cannot join the broker " + m_broker->url() +
                             ": the broker refused the subscription to kalden/s1/COM5/+/set; the line and the "
                             "local clients go on, trying again with back-off (1 s doubling to 30 s)\n"),
             qPrintable(site.err));
    // Two more attempts (after about 1 s and 2 s), each refused the same.
    const QDeadlineTimer deadline(30000);
    while (m_broker->log().count(" as kalden-") < 3 && !deadline.hasExpired())
      QTest::qWait(100);
    QVERIFY2(m_broker->log().count(" as kalden-") >= 3, qPrintable(m_broker->log()));
    QCOMPARE(site.countInErr("refused the subscription"), 1);
    QVERIFY2(!site.err.contains("joined the broker"), qPrintable(site.err));
    QVERIFY(status.waitFor("kalden/s1/COM5/status online", 500).isEmpty());
    QCOMPARE(site.process.state(), QProcess::Running);

    // The broker lets serve subscribe: the next attempt joins.
    QVERIFY(writeAcl(false));
    m_broker->kill();
    QVERIFY2(m_broker->start(), qPrintable(m_broker->log()));
    QVERIFY2(site.waitForErr("joined the broker", 45000), qPrintable(site.err));
    MqttSubscriber after(*m_broker, {"kalden/s1/COM5/status"});
    QVERIFY(!after.waitFor("1 kalden/s1/COM5/status online").isEmpty());
    QVERIFY(m_broker->publish("kalden/s1/COM5/D2/set", "22"));
    QVERIFY(site.waitForFrame(frameOf(2, 2, 22, 250)));
  }

  // A publisher's level can make the answer's topic longer than MQTT
  // allows (the set's topic at the limit, "/error" two bytes longer than
  // "/set"): the library refuses the publish. A burst of them is one line,
  // and the count once a message goes out again; serve goes on.
  void aPublishTheLibraryRefusesIsToldOncePerBurst() {
    Site* site = joinedSite();
    QVERIFY(site);
    const QString base = "kalden/s1/COM5/";
    const QString level = "D1" + QString(65535 - base.size() - 2 - 4, u'9');
    const QString topic = base + level + "/set";
    QCOMPARE(topic.size(), 65535);
    QVERIFY(m_broker->publish(topic, "5"));
    QVERIFY(m_broker->publish(topic, "6"));
    QVERIFY(m_broker->publish(topic, "7"));
    QVERIFY2(
        site->waitForErr("kalden serve: cannot publish to the broker " + m_broker->url() + " at " + base + "D19"),
        qPrintable(site->err.left(2000)));
    QVERIFY2(site->err.contains("...: ") &&
                 site->err.contains("; further messages that fail are counted until one goes out\n"),
             qPrintable(site->err.left(2000)));
    // A good set: its state goes out and ends the burst.
    QVERIFY(m_broker->publish("kalden/s1/COM5/D3/set", "8"));
    QVERIFY(site->waitForFrame(frameOf(3, 2, 8, 250)));
    QVERIFY2(site->waitForErr("kalden serve: 3 messages in all were not published to the broker " +
                              m_broker->url() + "\n"),
             qPrintable(site->err.left(2000)));
    QCOMPARE(site->countInErr("cannot publish"), 1);
    QCOMPARE(site->process.state(), QProcess::Running);
  }

  // A setting the client library refuses would leave serve without its
  // will, joined as nobody, or in the clear over mqtts://: serve ends at
  // the start instead, the port let go.
  void settingTheLibraryRefusesEndsServe_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("client id too long") << QStringList{"--mqtt-client-id", QString(70000, u'c')}
                                        << "the MQTT library makes no client with the id \"ccc";
    QTest::newRow("site too long for the will's topic")
        << QStringList{"--site", QString(65530, u's')} << "the MQTT library refuses the last will at kalden/sss";
    QTest::newRow("user name too long")
        << QStringList{"--mqtt-user", QString(70000, u'u')} << "the MQTT library refuses the user \"uuu";
    QTest::newRow("CA file serve may not read")
        << QStringList{"--mqtt-ca", "UNREADABLE"} << "the MQTT library refuses TLS with the CA \"";
  }
  void settingTheLibraryRefusesEndsServe() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QStringList command{KALDEN_BINARY};
    QString url = m_broker->url();
    if (args.contains("UNREADABLE")) {
      // The broker is plain: a serve that left TLS off would join it.
      url = QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker->port());
      const QString ca = m_broker->folder() + "/ca.pem";
      QFile file(ca);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.write("not read\n") > 0);
      file.close();
      QCOMPARE(::chmod(QFile::encodeName(ca).constData(), 0), 0);
      args.replaceInStrings(QRegularExpression("^UNREADABLE$"), ca);
      // Root reads any file; without these two capabilities it reads only
      // what its modes let it.
      if (::geteuid() == 0) {
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
          QSKIP("root reads any file, and setpriv is not installed to drop that");
        command = QStringList{"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                              "--bounding-set=-dac_override,-dac_read_search"} +
                  command;
      }
    }
    PtyPair pty;
    QVERIFY(pty.mapPort("COM5"));
    QProcess p;
    p.setProcessEnvironment(m_home->environment());
    const QString program = command.takeFirst();
    p.start(program, command + QStringList{"serve", "--port", "COM5", "--mqtt", url} + args);
    const auto end = qScopeGuard([&] {
      p.kill();
      p.waitForFinished();
    });
    QVERIFY(p.waitForFinished(10000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 1, qPrintable(err.left(2000)));
    QVERIFY2(err.contains("kalden serve: cannot join the broker " + url + ": " + message),
             qPrintable(err.left(2000)));
    QVERIFY(!err.contains("joined the broker"));
    // One line, no setting of the user's copied out whole.
    QVERIFY2(err.size() < 1000, qPrintable(err.left(2000)));
    QVERIFY(pty.slaveIsFree());
  }
};

QTEST_GUILESS_MAIN(TestMqtt)
#include "tst_mqtt.moc"
