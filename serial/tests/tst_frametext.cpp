// Frame text to bytes: pieces at fixed offsets, upper-case hex only, at most
// 255 bytes, and the buffer left as the conversion reached it.
#include <QTest>

#include "serial/tests/FrameSamples.h"
#include "serial/FrameText.h"

using namespace serial;

namespace {

using testing::hex;
using testing::pieces;

}  // namespace

// Runs frame texts through HexToDec, ConvertFrameText and FrameTextToBytes and checks both the
// results and the bytes left behind. The first turns one piece into decimal text, the second fills
// a buffer the caller owns and tells how far it got, and the third gives the bytes or, on failure,
// nothing. A test with a _data partner runs once per row, and the conversion tests start from a
// zeroed buffer of their own, so their order does not matter.
class TestFrameText : public QObject {
  Q_OBJECT
 private slots:
  void hexToDecReadsUpperCaseDigitsOnly_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("decimal");  // empty: the conversion fails
    QTest::newRow("D0") << "D0"
                        << "208";
    QTest::newRow("F") << "F"
                       << "15";
    QTest::newRow("00") << "00"
                        << "0";
    QTest::newRow("FF") << "FF"
                        << "255";
    QTest::newRow("0F") << "0F"
                        << "15";
    QTest::newRow("F0") << "F0"
                        << "240";
    // Empty input succeeds with the value 0; in the rows below, the empty second column means no
    // result.
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("lower-case d5") << "d5"
                                   << "";
    QTest::newRow("space") << " 0"
                           << "";
    QTest::newRow("G") << "1G"
                       << "";
    // Unicode counts these two characters as digits, 1 and 3, but a piece may hold ASCII digits
    // only.
    QTest::newRow("full-width digit") << QString::fromUtf8("１") << "";
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("٣") << "";
  }
  void hexToDecReadsUpperCaseDigitsOnly() {
    QFETCH(QString, input);
    QFETCH(QString, decimal);
    const std::optional<QString> result = HexToDec(input);
    if (decimal.isEmpty())
      QVERIFY(!result);
    else
      QCOMPARE(result.value_or("none"), decimal);
  }

  void convertsTheExamplesOfTheFrameBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("stored");  // bytes in the buffer afterwards
    QTest::newRow("well-formed frame") << "FF D0 02 00 32 00 FA FD" << true << hex("FF D0 02 00 32 00 FA FD");
    QTest::newRow("one digit left after the last separator")
        << "FF D0 02 00 32 00 FA FD 7" << true << hex("FF D0 02 00 32 00 FA FD 07");
    QTest::newRow("other separators") << "FF-D0+02" << true << hex("FF D0 02");
    QTest::newRow("lower-case digit") << "FF d5 02 00 32 00 FA FD" << false << hex("FF");
    QTest::newRow("shifted by a missing separator") << "FF D5X 02 00 32 00 FA FD" << false << hex("FF D5");
    QTest::newRow("empty") << "" << true << QByteArray();
    QTest::newRow("single digit") << "7" << true << hex("07");
    QTest::newRow("separator at the end") << "FF " << true << hex("FF");
    QTest::newRow("lone space is a piece") << "FF  " << false << hex("FF");
    QTest::newRow("00 and FF") << "00 FF" << true << hex("00 FF");
    // Pieces start at characters 0, 3, 6 and so on: this text gives FF from 0 and 00 from 3, while
    // D and the last 2 fall between pieces.
    QTest::newRow("no separators: pieces shift") << "FFD002" << true << hex("FF 00");
  }
  void convertsTheExamplesOfTheFrameBox() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, stored);
    PortBufferArray buffer{};
    const FrameConversion result = ConvertFrameText(text, buffer);
    QCOMPARE(result.ok(), ok);
    QCOMPARE(result.count, int(stored.size()));
    // The length is passed because a byte string built from the pointer alone would end at the
    // first 00 byte.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), stored.size()), stored);
    // A failure gives no bytes here although the buffer keeps the good ones. An empty text gives
    // the same result, so only ConvertFrameText tells the two apart.
    QCOMPARE(FrameTextToBytes(text), ok ? stored : QByteArray());
  }

  void failureNamesThePiece() {
    PortBufferArray buffer{};
    const FrameConversion result = ConvertFrameText(u"FF D5X 02", buffer);
    QCOMPARE(result.failure, FrameConversion::Failure::NotHex);
    // Counted in characters from 0: FF at 0, D5 at 3, X in the separator's place, so the piece at
    // 6 is the space and the 0 of 02.
    QCOMPARE(result.failedAt, 6);
    QCOMPARE(result.failedPiece, QString(" 0"));
  }

  void atMost255Pieces_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::newRow("254") << 254 << true;
    QTest::newRow("255") << 255 << true;
    QTest::newRow("256") << 256 << false;
    QTest::newRow("300") << 300 << false;
  }
  void atMost255Pieces() {
    QFETCH(int, count);
    QFETCH(bool, ok);
    // Piece i has the value i up to 255, so the 256th piece is FF at index 255, one place past the
    // longest accepted frame.
    const QString text = pieces(count);
    PortBufferArray buffer{};
    const FrameConversion result = ConvertFrameText(text, buffer);
    QCOMPARE(result.ok(), ok);
    if (ok) {
      QCOMPARE(result.count, count);
      QCOMPARE(FrameTextToBytes(text).size(), count);
    } else {
      QCOMPARE(result.failure, FrameConversion::Failure::Overflow);
      QCOMPARE(buffer[255], std::uint8_t(255));  // the 256th piece is still stored
      QVERIFY(FrameTextToBytes(text).isEmpty());
    }
  }

  void bufferIsNotClearedBetweenConversions() {
    PortBufferArray buffer{};
    QVERIFY(ConvertFrameText(u"11 22 33 44", buffer).ok());
    const FrameConversion shorter = ConvertFrameText(u"AA", buffer);
    QCOMPARE(shorter.count, 1);
    QCOMPARE(buffer[0], std::uint8_t(0xAA));
    QCOMPARE(buffer[1], std::uint8_t(0x22));
    QCOMPARE(buffer[3], std::uint8_t(0x44));
    // A failed conversion leaves what it stored before the failing piece.
    QVERIFY(!ConvertFrameText(u"BB CC x", buffer).ok());
    QCOMPARE(buffer[0], std::uint8_t(0xBB));
    QCOMPARE(buffer[1], std::uint8_t(0xCC));
    // 33 comes from the first text and has outlived two conversions, so whoever reads the buffer
    // must stop at count.
    QCOMPARE(buffer[2], std::uint8_t(0x33));
  }
};

QTEST_GUILESS_MAIN(TestFrameText)
#include "tst_frametext.moc"
