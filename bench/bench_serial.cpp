// What a send and the port probe cost: the frame text conversion, a whole
// open-write-close over a pseudo-terminal, and probing COM1..COM20 as the
// window does at start-up. Run by hand: bench_serial [-iterations n].
#include <QTemporaryDir>
#include <QTest>

#include "protocol/FrameText.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialPort.h"
#include "tests/support/PtyPair.h"

class BenchSerial : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // The probe must not touch this machine's devices: map them all away
    // except the two test lines.
    for (int n = 1; n <= 20; ++n)
      testing::PtyPair::MapPort(QStringLiteral("COM%1").arg(n), QString());
    QVERIFY(m_pty.ok());
    QVERIFY(m_pty.mapPort("COM5"));
    QVERIFY(m_other.mapPort("COM9"));
  }

  void frameTextToBytes() {
    const QString text = QStringLiteral("FF D0 02 00 32 00 FA FD");
    QBENCHMARK { protocol::TextToBytes(text); }
  }

  void sendOneFrame() {
    serial::Port port;
    bool opened = true;
    QBENCHMARK {
      opened = opened && port.open(QStringLiteral("COM5"), QStringLiteral("2400,n,8,1")).ok();
      (void)port.write(QStringLiteral("FF D0 02 00 32 00 FA FD"));
      port.close();
      // The board's end takes the frame, or the line fills up after a few
      // hundred sends and every later write waits out its bound.
      m_pty.readAll(10, 8);
    }
    QVERIFY(opened);
  }

  void probeTwentyPorts() {
    const std::unique_ptr<serial::Backend> backend = serial::CreateBackend();
    QBENCHMARK {
      for (qint16 n = 1; n <= 20; ++n)
        serial::PortExists(n, *backend);
    }
  }

 private:
  QTemporaryDir m_config;
  testing::PtyPair m_pty;
  testing::PtyPair m_other;
};

QTEST_GUILESS_MAIN(BenchSerial)
#include "bench_serial.moc"
