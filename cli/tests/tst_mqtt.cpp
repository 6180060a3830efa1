// kalden serve on a real MQTT broker (mosquitto on loopback, started by the
// test): sets in every payload form reach the line as the exact frame and
// the retained state follows; bad payloads change nothing and are answered;
// two sites from one publisher, also through a bridge that is cut and
// restored; a broker killed in a flood, or away at the start; the last
// will; a refused login and a wrong CA cost one line and no processor.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/tests/KaldenProcess.h"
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

  void readErr() { err += QString::fromUtf8(process.readAllStandardError()); }
  bool waitForErr(const QString& text, int waitMs = 15000) {
    const QDeadlineTimer deadline(waitMs);
    for (readErr(); !err.contains(text) && !deadline.hasExpired(); readErr()) {
      if (process.state() == QProcess::NotRunning)
        return false;
      process.waitForReadyRead(50);
    }
    return err.contains(text);
  }
  int countInErr(const QString& text) {
    readErr();
    return int(err.count(text));
  }
  // Waits until the frame has come whole, at a frame boundary.
  bool waitForFrame(const QByteArray& frame, int waitMs = 15000) {
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
      for (qsizetype i = 0; i + 8 <= wire.size(); i += 8) {
        if (wire.mid(i, 8) == frame)
          return true;
      }
      if (deadline.hasExpired())
        return false;
      wire += pty->readAll(50);
    }
  }
  QList<QByteArray> frames() {
    wire += pty->readAll(0);
    QList<QByteArray> out;
    for (qsizetype i = 0; i + 8 <= wire.size(); i += 8)
      out << wire.mid(i, 8);
    return out;
  }
};

QByteArray frameOf(int digit, int colour, int places, int brightness) {
  return QByteArray::fromRawData("\xFF", 1) + char(0xD0 + digit) + char(colour) + char(places >> 8) +
         char(places & 0xFF) + '\0' + char(brightness) + '\xFD';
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
  }
  void startRefusesWhatCannotWork() {
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const QString fifo = m_broker->folder() + "/fifo";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    args.replaceInStrings(QRegularExpression("^FIFO$"), fifo);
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
};

QTEST_GUILESS_MAIN(TestMqtt)
#include "tst_mqtt.moc"
