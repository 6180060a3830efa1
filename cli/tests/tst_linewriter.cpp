// The writer of kalden serve over a backend that the test drives: which
// frames reach the wire, in which order, when updates pile up while a frame
// is on its way and when the line accepts, stalls, fails or goes away.
#include <QPoint>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "cli/LineWriter.h"
#include "protocol/FrameText.h"
#include "serial/SerialPort.h"

using namespace serial;

namespace {

enum class Outcome { Accepts, Stalls, Fails, GoesAway };

// What the backend does and what reached its wire; shared with the test,
// which outlives the writer.
struct Line {
  std::mutex mutex;
  std::condition_variable changed;
  QList<QByteArray> wire;  // each write that was accepted
  bool holdNext = false;   // the next write waits at the gate
  bool holding = false;    // a write waits there now
  Outcome heldOutcome = Outcome::Accepts;
  bool gone = false;
  int opens = 0;

  QList<QByteArray> frames() {
    std::lock_guard lock(mutex);
    return wire;
  }
};

class FakeBackend final : public Backend {
 public:
  explicit FakeBackend(Line& line) : m_line(line) {}

  bool open(const QString&, PortFailure&) override {
    std::lock_guard lock(m_line.mutex);
    ++m_line.opens;
    m_line.gone = false;
    m_open = true;
    return true;
  }
  int setTimeouts(const CommTimeouts&) override { return 0; }
  int setLine(const LineSettings&) override { return 0; }
  WriteResult write(const std::uint8_t* data, int size, int, int, const Interruption&) override {
    std::unique_lock lock(m_line.mutex);
    Outcome outcome = Outcome::Accepts;
    if (m_line.holdNext) {
      m_line.holding = true;
      m_line.changed.notify_all();
      m_line.changed.wait(lock, [this] { return !m_line.holdNext; });
      m_line.holding = false;
      outcome = m_line.heldOutcome;
    }
    WriteResult result;
    switch (outcome) {
      case Outcome::Accepts:
        m_line.wire << QByteArray(reinterpret_cast<const char*>(data), size);
        result.accepted = result.sent = size;
        break;
      case Outcome::Stalls: result.cause = PortFailure::Cause::WriteTimedOut; break;
      case Outcome::Fails: result.cause = PortFailure::Cause::WriteFailed; break;
      case Outcome::GoesAway:
        m_line.gone = true;
        result.cause = PortFailure::Cause::DeviceGone;
        break;
    }
    return result;
  }
  QByteArray read(int, int, int, int*) override { return {}; }
  int queuedOutput() override { return 0; }
  void drain(int) override {}
  void close() override { m_open = false; }
  qintptr handle() const override { return m_open ? 3 : -1; }
  bool hungUp() const override {
    std::lock_guard lock(m_line.mutex);
    return !m_open || m_line.gone;
  }
  DevicePresence probe(const QString&) const override { return {true, true, {}}; }
  QString errorText(int) const override { return {}; }
  qint64 holderOf(const QString&) const override { return 0; }
  QString accessAdvice(const QString&) const override { return {}; }

 private:
  Line& m_line;
  bool m_open = false;
};

// The frame of board d showing n free places.
QString frameText(const QPoint& update) {
  return QStringLiteral("FF D%1 02 00 %2 00 FA FD").arg(update.x()).arg(update.y(), 2, 16, QChar(u'0')).toUpper();
}

QList<QByteArray> wireOf(const QList<QPoint>& updates) {
  QList<QByteArray> out;
  for (const QPoint& u : updates)
    out << protocol::TextToBytes(frameText(u)).bytes;
  return out;
}

}  // namespace

class TestLineWriter : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;

 private slots:
  void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path())); }

  // Updates are (board, places). The first of "held" waits on the wire
  // while the rest of it arrives, then meets the outcome.
  void framesReachTheWireInTurn_data() {
    QTest::addColumn<QList<QPoint>>("before");  // sent and accepted first
    QTest::addColumn<QList<QPoint>>("held");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QList<QPoint>>("wire");  // after "before"
    QTest::addColumn<int>("opens");
    QTest::newRow("a board's burst goes out as its latest state")
        << QList<QPoint>{} << QList<QPoint>{{1, 1}, {1, 2}, {1, 3}} << int(Outcome::Accepts)
        << QList<QPoint>{{1, 1}, {1, 3}} << 1;
    QTest::newRow("boards take turns in the order they changed")
        << QList<QPoint>{} << QList<QPoint>{{1, 1}, {1, 2}, {2, 7}, {1, 3}, {3, 9}} << int(Outcome::Accepts)
        << QList<QPoint>{{1, 1}, {1, 3}, {2, 7}, {3, 9}} << 1;
    QTest::newRow("a stalled frame goes again at its next turn")
        << QList<QPoint>{{0, 5}} << QList<QPoint>{{1, 1}, {2, 7}} << int(Outcome::Stalls)
        << QList<QPoint>{{2, 7}, {1, 1}} << 1;
    QTest::newRow("a failed frame goes again at its turn, newest state")
        << QList<QPoint>{{0, 5}} << QList<QPoint>{{1, 1}, {2, 7}, {1, 2}} << int(Outcome::Fails)
        << QList<QPoint>{{2, 7}, {1, 2}} << 1;
    QTest::newRow("a line back from away gets every board again")
        << QList<QPoint>{{0, 5}} << QList<QPoint>{{1, 1}, {2, 7}} << int(Outcome::GoesAway)
        << QList<QPoint>{{2, 7}, {1, 1}, {0, 5}} << 2;
  }
  void framesReachTheWireInTurn() {
    QFETCH(QList<QPoint>, before);
    QFETCH(QList<QPoint>, held);
    QFETCH(int, outcome);
    QFETCH(QList<QPoint>, wire);
    QFETCH(int, opens);

    Line line;
    auto port = std::make_unique<Port>(std::make_unique<FakeBackend>(line));
    QVERIFY(port->open(QStringLiteral("COM5"), QStringLiteral("2400,n,8,1")));
    serve::LineWriter writer(std::move(port), QStringLiteral("COM5"), QStringLiteral("2400,n,8,1"));
    writer.start();

    for (const QPoint& u : before)
      writer.post(u.x(), frameText(u));
    QTRY_COMPARE_WITH_TIMEOUT(line.frames(), wireOf(before), 5000);

    {
      std::lock_guard lock(line.mutex);
      line.holdNext = true;
      line.heldOutcome = Outcome(outcome);
    }
    writer.post(held.front().x(), frameText(held.front()));
    {
      std::unique_lock lock(line.mutex);
      QVERIFY(line.changed.wait_for(lock, std::chrono::seconds(5), [&] { return line.holding; }));
    }
    for (const QPoint& u : held.mid(1))
      writer.post(u.x(), frameText(u));
    {
      std::lock_guard lock(line.mutex);
      line.holdNext = false;
    }
    line.changed.notify_all();

    // Past a stall the writer waits a second; past a lost line it opens the
    // port again after one.
    QTRY_COMPARE_WITH_TIMEOUT(line.frames().mid(before.size()), wireOf(wire), 10000);
    QCOMPARE(line.opens, opens);
    QVERIFY(writer.portUp());
    writer.stop();
    // Nothing more went out than the table says.
    QCOMPARE(line.frames().size(), before.size() + wire.size());
  }
};

QTEST_GUILESS_MAIN(TestLineWriter)
#include "tst_linewriter.moc"
