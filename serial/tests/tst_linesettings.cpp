// The line settings above every backend: the settings text, line times and
// the time bounds of a port.
#include <QTest>

#include "protocol/BoardFrame.h"
#include "serial/LineSettings.h"

using namespace serial;

// Checks how a settings text becomes LineSettings, and how those settings turn into the time that
// bytes take on the line and the bound for a write. The parse rows pair each text with its
// expected fields or with a refusal, and the timing rows go through the same parser before
// LineTimeMs. This declaration lets a StopBits value travel as a column of the test data, and must
// come before the first column of that type.
Q_DECLARE_METATYPE(serial::StopBits)

class TestLineSettings : public QObject {
  Q_OBJECT
 private slots:
  void parsesSettingsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QChar>("parity");
    QTest::addColumn<int>("data");
    QTest::addColumn<StopBits>("stop");
    QTest::newRow("2400,n,8,1") << "2400,n,8,1" << true << 2400 << QChar('n') << 8 << StopBits::One;
    QTest::newRow("upper-case parity") << "9600,E,7,1" << true << 9600 << QChar('e') << 7 << StopBits::One;
    QTest::newRow("odd, two stop bits") << "19200,o,8,2" << true << 19200 << QChar('o') << 8 << StopBits::Two;
    QTest::newRow("mark") << "1200,m,7,1" << true << 1200 << QChar('m') << 7 << StopBits::One;
    QTest::newRow("space") << "115200,s,8,1" << true << 115200 << QChar('s') << 8 << StopBits::One;
    QTest::newRow("1.5 with 5 bits") << "110,n,5,1.5" << true << 110 << QChar('n') << 5 << StopBits::OneAndHalf;
    QTest::newRow("spaces around fields")
        << " 2400 , n , 8 , 1 " << true << 2400 << QChar('n') << 8 << StopBits::One;
    // Stop bits depend on data bits: this row and the next have fields that are each accepted
    // elsewhere, yet 1.5 is refused with 8 data bits and 2 with 5.
    QTest::newRow("1.5 with 8 bits") << "2400,n,8,1.5" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("2 with 5 bits") << "2400,n,5,2" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("non-standard baud") << "2401,n,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("baud 0") << "0,n,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("parity x") << "2400,x,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("9 data bits") << "2400,n,9,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("4 data bits") << "2400,n,4,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("3 stop bits") << "2400,n,8,3" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("three fields") << "2400,n,8" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("five fields") << "2400,n,8,1,x" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("empty") << "" << false << 0 << QChar() << 0 << StopBits::One;
    // This row and the next both spell 2400 (0x960 is 2400), but the baud field takes plain
    // decimal digits only.
    QTest::newRow("signed baud") << "+2400,n,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("hex baud") << "0x960,n,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("empty parity") << "2400,,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("key=value form") << "baud=2400 parity=n data=8 stop=1" << false << 0 << QChar() << 0
                                    << StopBits::One;
  }
  void parsesSettingsText() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const std::optional<LineSettings> settings = ParseLineSettings(text);
    QCOMPARE(settings.has_value(), ok);
    // A refused text has no fields to read; the values in its row are mere fillers and are not
    // compared.
    if (!ok)
      return;
    QFETCH(int, baud);
    QFETCH(QChar, parity);
    QFETCH(int, data);
    QFETCH(StopBits, stop);
    QCOMPARE(settings->baud, baud);
    // Parity comes back in lower case whatever the text used: 9600,E,7,1 gives e.
    QCOMPARE(QChar(settings->parity), parity);
    QCOMPARE(settings->dataBits, data);
    QCOMPARE(settings->stopBits, stop);
  }

  void theBoardsLineIsTheDefault() {
    // The protocol's text and the DefaultLine constant are kept apart and must agree. Comparing
    // optionals makes a text that does not parse fail the test instead of being dereferenced.
    QCOMPARE(ParseLineSettings(protocol::LineSettings()), std::optional<LineSettings>(DefaultLine));
  }

  void lineTime_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("ms");
    // A byte takes a start bit, the data bits, a parity bit if there is one, and the stop bits;
    // the time is rounded up to whole milliseconds. For 9600 7E2 that is 1 + 7 + 1 + 2 = 11 bits,
    // 1.15 ms, so 2; two bytes at 110 baud are 15 bits, 136.4 ms, so 137.
    QTest::newRow("frame at 2400 8N1") << "2400,n,8,1" << 8 << 34;  // 80 bits: 33.3 ms
    QTest::newRow("255 bytes at 2400") << "2400,n,8,1" << 255 << 1063;
    QTest::newRow("1 byte at 9600 7E2") << "9600,e,7,2" << 1 << 2;  // 11 bits
    QTest::newRow("1.5 stop bits") << "110,n,5,1.5" << 2 << 137;    // 7.5 bits each
    QTest::newRow("nothing") << "2400,n,8,1" << 0 << 0;
  }
  void lineTime() {
    QFETCH(QString, settings);
    QFETCH(int, count);
    QFETCH(int, ms);
    QCOMPARE(LineTimeMs(count, *ParseLineSettings(settings)), ms);
  }

  void writeBoundLetsAWholeFrameOut() {
    // 10 + 8 ms for handing the bytes over, twice the 34 ms on the line, 50 ms.
    QCOMPARE(WriteBoundMs(8, PortTimeouts, DefaultLine), 10 + 8 + 2 * 34 + 50);
    // The read total takes no line settings, so it does not follow the baud rate: 256 ms for 255
    // bytes, which need 1063 ms on the line at 2400 8N1.
    QCOMPARE(ReadTotalMs(255, PortTimeouts), 256);
  }
};

QTEST_GUILESS_MAIN(TestLineSettings)
#include "tst_linesettings.moc"
