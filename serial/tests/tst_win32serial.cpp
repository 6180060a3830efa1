// The Windows backend: how COMn becomes a device, what the presence probe
// asks the system, the write's time-outs, and a port that is not there.
#include <QTest>

#include <QElapsedTimer>

#include "host/Settings.h"
#include "serial/LineSettings.h"
#include "serial/PortDiscovery.h"
#include "serial/PortMap.h"
#include "serial/SerialPort.h"
#include "serial/Win32Serial.h"

using namespace serial;

namespace {

struct Call {
  QByteArray name;
  DWORD size;
};
QList<Call> g_calls;
QList<QByteArray> g_known;

BOOL WINAPI recordingProbe(LPCSTR name, LPCOMMCONFIG, LPDWORD size) {
  g_calls.append({QByteArray(name), *size});
  if (g_known.contains(QByteArray(name)))
    return TRUE;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

}  // namespace

class TestWin32Serial : public QObject {
  Q_OBJECT
 private slots:
  void init() { m_port = std::make_unique<Port>(); }
  void cleanup() { m_port.reset(); }

  // A bare "COM10" and above names no device on Windows: only with \\.\ in
  // front does CreateFileA reach the port.
  void portNamesLeadToTheirOwnDevice_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::newRow("COM1") << "COM1"
                          << "\\\\.\\COM1";
    QTest::newRow("COM9") << "COM9"
                          << "\\\\.\\COM9";
    QTest::newRow("COM10") << "COM10"
                           << "\\\\.\\COM10";
    QTest::newRow("COM20") << "COM20"
                           << "\\\\.\\COM20";
    QTest::newRow("lower case") << "com3"
                                << "";
    QTest::newRow("leading zero") << "COM03"
                                  << "";
    QTest::newRow("COM0") << "COM0"
                          << "";
  }
  void portNamesLeadToTheirOwnDevice() {
    QFETCH(QString, name);
    QFETCH(QString, device);
    QCOMPARE(DevicePath(name), device);
  }

  void noPortMapIsRead() {
    const QString app = QString::fromLatin1(host::AppName);
    QVERIFY(host::SaveSetting(app, "Ports", "COM3", "\\\\.\\COM9"));
    QCOMPARE(DevicePath("COM3"), QString("\\\\.\\COM3"));
    QVERIFY(host::SaveSetting(app, "Ports", "COM3", ""));
    QCOMPARE(DevicePath("COM3"), QString("\\\\.\\COM3"));
  }

  void probeAsksForEachNameWithA52ByteRecord() {
    g_calls.clear();
    g_known = {"COM1", "COM3", "COM12"};
    const win32::Win32Backend backend(recordingProbe);
    QList<int> present;
    for (qint16 n = 1; n <= 20; ++n) {
      const qint16 before = n;
      if (PortExists(n, backend) == 1)
        present << n;
      QCOMPARE(n, before);
    }
    QCOMPARE(present, (QList<int>{1, 3, 12}));
    QCOMPARE(g_calls.size(), 20);
    for (int i = 0; i < g_calls.size(); ++i) {
      QCOMPARE(g_calls[i].name, QByteArray("COM") + QByteArray::number(i + 1));
      QCOMPARE(g_calls[i].size, DWORD(52));
    }
    const PortProbe absent = Probe("COM2", backend);
    QVERIFY(!absent.present);
    QVERIFY2(absent.whyNot.startsWith("no such port (error 2"), qPrintable(absent.whyNot));
  }

  // 10 + n ms would end a frame's write half done at 2400 baud.
  void writeIsGivenTheLineTimeOfTheWholeFrame_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("a frame") << 8;
    QTest::newRow("one byte") << 1;
    QTest::newRow("the whole buffer") << 255;
  }
  void writeIsGivenTheLineTimeOfTheWholeFrame() {
    QFETCH(int, count);
    const COMMTIMEOUTS opened{20, 1, 1, 1, 10};
    const int bound = WriteBoundMs(count, PortTimeouts, DefaultLine);
    const COMMTIMEOUTS t = win32::WriteTimeouts(opened, count, bound);
    const qint64 total = qint64(t.WriteTotalTimeoutMultiplier) * count + t.WriteTotalTimeoutConstant;
    QVERIFY(total >= LineTimeMs(count, DefaultLine));
    QCOMPARE(total, qint64(bound));
    QCOMPARE(t.ReadIntervalTimeout, DWORD(20));
    QCOMPARE(t.WriteTotalTimeoutMultiplier, DWORD(1));
  }

  void settingsTextIsWhatBuildCommDcbReads_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("the board's") << "2400,n,8,1";
    QTest::newRow("even, two stop bits") << "9600,e,7,2";
    QTest::newRow("one and a half") << "1200,o,5,1.5";
  }
  void settingsTextIsWhatBuildCommDcbReads() {
    QFETCH(QString, text);
    const std::optional<LineSettings> line = ParseLineSettings(text);
    QVERIFY(line);
    QCOMPARE(win32::SettingsText(*line), text);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    QVERIFY(BuildCommDCBA(text.toLatin1().constData(), &dcb));
    QCOMPARE(dcb.BaudRate, DWORD(line->baud));
    QCOMPARE(int(dcb.ByteSize), line->dataBits);
  }

  // A write of the whole buffer takes 1.1 s on the line: it goes in pieces
  // of about 50 ms, and only a frame goes in one.
  void longWritesGoInPiecesAndAFrameInOne_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece");
    QTest::newRow("a frame") << 8 << 8;
    QTest::newRow("the whole buffer") << 255 << 11;
    QTest::newRow("one byte") << 1 << 1;
  }
  void longWritesGoInPiecesAndAFrameInOne() {
    QFETCH(int, size);
    QFETCH(int, piece);
    QCOMPARE(win32::PieceBytes(size, LineTimeMs(size, DefaultLine)), piece);
  }

  // COM3 leads to a pseudo-terminal (e2e.py runs this suite with it linked).
  void badSettingsTextGivesTheSystemsErrorNumber() {
    const Opened refused = m_port->open("COM3", "2400,x,8,1");
    QVERIFY(!refused);
    const QList<PortMessage> boxes = FailureMessages(refused.failure(), m_port->backend());
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].text, QString("Unable to build Comm DCB 2400,x,8,1 Error: 87"));
    QVERIFY(!boxes[0].exclamation);
    QCOMPARE(m_port->handle(), qintptr(-1));
    // The port was closed again: the next open takes it.
    QVERIFY(m_port->open("COM3", "2400,n,8,1"));
    const Written written = m_port->write(QStringLiteral("FF D0 02 00 32 00 FA FD"));
    QVERIFY(written);
    QCOMPARE(written->due, 8);
    QCOMPARE(written->sent, 8);
    m_port->close();
  }

  // Ctrl+C during a send of 255 bytes (1.1 s on the line at 2400 baud, 2.4 s
  // allowed) ends the write after the piece under way, not after the whole
  // bound: here the request comes while the first piece goes out.
  void anInterruptedWriteStopsAfterThePieceUnderWay() {
    QVERIFY(m_port->open("COM3", "2400,n,8,1"));
    int asked = 0;
    m_port->setInterruption([&asked] { return ++asked > 1; });
    QString text;
    for (int i = 0; i < 255; ++i)
      text += QStringLiteral("%1 ").arg(i, 2, 16, QChar(u'0')).toUpper();
    const Written written = m_port->write(text.trimmed());
    QVERIFY(!written);
    QCOMPARE(written.failure().cause, PortFailure::Cause::Interrupted);
    QCOMPARE(written.failure().accepted, win32::PieceBytes(255, LineTimeMs(255, DefaultLine)));
    m_port->close();
  }

  // No COM7 is linked in the test prefix.
  void missingPortIsNotAvailable() {
    const Opened refused = m_port->open("COM7", "2400,n,8,1");
    QVERIFY(!refused);
    const QList<PortMessage> boxes = FailureMessages(refused.failure(), m_port->backend());
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].text,
             QString::fromUtf8("Com Порт COM7 не доступен. Проверьте правильность выбора COM порта!"));
    QVERIFY(boxes[0].exclamation);
    QCOMPARE(refused.failure().cause, PortFailure::Cause::NoDevice);
    QCOMPARE(refused.failure().error, int(ERROR_FILE_NOT_FOUND));
    // The system's sentence without its full stop, and a command that can
    // be typed: kalden.exe is in no folder of the path.
    const QString cause = DescribeCause(refused.failure(), m_port->backend());
    QVERIFY2(cause.startsWith("no such port: COM7 (error 2: "), qPrintable(cause));
    QVERIFY2(!cause.contains(".;") && !cause.contains(". ;"), qPrintable(cause));
    QVERIFY2(cause.contains("run 'kalden.exe ports' in "), qPrintable(cause));
    QVERIFY2(!cause.contains("'kalden ports"), qPrintable(cause));
    QCOMPARE(m_port->handle(), qintptr(-1));
    QVERIFY(!m_port->write(QStringLiteral("FF D0 02 00 32 00 FA FD")));
  }

 private:
  std::unique_ptr<Port> m_port;
};

QTEST_GUILESS_MAIN(TestWin32Serial)
#include "tst_win32serial.moc"
