// Frame text to bytes: pieces at fixed offsets, upper-case hex only, at most
// 255 bytes, and what was read before a failure kept with where it failed.
#include <QTest>

#include "protocol/FrameText.h"

using namespace protocol;
using Failure = TextConversion::Failure;

// Needed for the Failure column of failureNamesThePiece, and placed at global scope as the macro
// requires.
Q_DECLARE_METATYPE(protocol::TextConversion::Failure)

namespace {

// "FF D0 02" as the bytes FF D0 02.
QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

// A frame text of count pieces "00 01 02 ... FF 00 ...", one space between.
QString pieces(int count) {
  QStringList list;
  // The remainder keeps a piece at two digits beyond 256 pieces: number 256 is "00" again.
  for (int i = 0; i < count; ++i)
    list << QStringLiteral("%1").arg(i % 256, 2, 16, QChar(u'0')).toUpper();
  // No separator follows the last piece, so the text has count * 3 - 1 characters and piece i
  // starts at offset 3 * i.
  return list.join(u' ');
}

}  // namespace

// The rows of each _data slot feed the slot it is named after, and each row starts from a fresh
// conversion, so the rows do not depend on one another.
class TestFrameText : public QObject {
  Q_OBJECT
 private slots:
  void piecesReadUpperCaseDigitsOnly_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("decimal");  // empty: the piece does not convert
    QTest::newRow("D0") << "D0"
                        << "208";
    // A lone digit counts as the low one: "F" is 15, not 240.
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
    // With no digits the loop in the conversion does not run and the value stays 0, which is a
    // result and not a refusal.
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("lower-case d5") << "d5"
                                   << "";
    QTest::newRow("space") << " 0"
                           << "";
    QTest::newRow("G") << "1G"
                       << "";
    QTest::newRow("full-width digit") << QString::fromUtf8("１") << "";
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("٣") << "";
    // PieceValue refuses by length here. TextToBytes cannot meet this case, as it cuts pieces of
    // at most two characters.
    QTest::newRow("three digits are no piece") << "100"
                                               << "";
  }
  void piecesReadUpperCaseDigitsOnly() {
    QFETCH(QString, input);
    QFETCH(QString, decimal);
    const std::optional<int> result = PieceValue(input);
    // An empty expected text means a refusal, which is why the value zero is written "0" in the
    // rows.
    if (decimal.isEmpty())
      QVERIFY(!result);
    else
      QCOMPARE(result ? QString::number(*result) : QString("none"), decimal);
  }

  void convertsTheExamplesOfTheFrameBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("read");  // bytes read, also before a failure
    QTest::newRow("well-formed frame") << "FF D0 02 00 32 00 FA FD" << true << hex("FF D0 02 00 32 00 FA FD");
    QTest::newRow("one digit left after the last separator")
        << "FF D0 02 00 32 00 FA FD 7" << true << hex("FF D0 02 00 32 00 FA FD 07");
    // The characters at offsets 2 and 5 are skipped whatever they are.
    QTest::newRow("other separators") << "FF-D0+02" << true << hex("FF D0 02");
    QTest::newRow("lower-case digit") << "FF d5 02 00 32 00 FA FD" << false << hex("FF");
    // The X takes the separator's place at offset 5, so the next piece starts at offset 6 and is "
    // 0". FF and D5 were read before it.
    QTest::newRow("shifted by a missing separator") << "FF D5X 02 00 32 00 FA FD" << false << hex("FF D5");
    QTest::newRow("empty") << "" << true << QByteArray();
    QTest::newRow("single digit") << "7" << true << hex("07");
    QTest::newRow("separator at the end") << "FF " << true << hex("FF");
    // The first space is the skipped separator; the second stands at offset 3, where a piece
    // begins, and is no digit. The row above ends before that offset.
    QTest::newRow("lone space is a piece") << "FF  " << false << hex("FF");
    QTest::newRow("00 and FF") << "00 FF" << true << hex("00 FF");
    // The pieces are at offsets 0 and 3, "FF" and "00"; the D at offset 2 and the 2 at offset 5
    // are passed over.
    QTest::newRow("no separators: pieces shift") << "FFD002" << true << hex("FF 00");
  }
  void convertsTheExamplesOfTheFrameBox() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, read);
    const TextConversion result = TextToBytes(text);
    QCOMPARE(result.ok(), ok);
    // Compared first so that a wrong count is reported as a count.
    QCOMPARE(result.bytes.size(), read.size());
    QCOMPARE(result.bytes, read);
  }

  void failureNamesThePiece_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("piece");
    QTest::newRow("a space shifted into a piece") << "FF D5X 02" << Failure::NotHex << 6 << " 0";
    // 255 pieces of three characters each come before it, so it starts at 255 * 3 = 765; its value
    // is 255, "FF".
    QTest::newRow("the 256th piece") << pieces(256) << Failure::Overflow << 765 << "FF";
    // The piece is read before the count is raised, so a bad 256th piece
    // is named for what it is.
    QTest::newRow("a bad 256th piece") << pieces(255) + " x" << Failure::NotHex << 765 << "x";
  }
  void failureNamesThePiece() {
    QFETCH(QString, text);
    QFETCH(Failure, failure);
    QFETCH(int, at);
    QFETCH(QString, piece);
    const TextConversion result = TextToBytes(text);
    QCOMPARE(result.failure, failure);
    QCOMPARE(result.failedAt, at);
    QCOMPARE(result.failedPiece, piece);
  }

  // The limit is tried from both sides. With 300 pieces the conversion still stops at the 256th,
  // so the checks for 256 hold there too.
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
    const QString text = pieces(count);
    const TextConversion result = TextToBytes(text);
    QCOMPARE(result.ok(), ok);
    if (ok) {
      QCOMPARE(result.bytes.size(), count);
    } else {
      QCOMPARE(result.failure, Failure::Overflow);
      // The piece that breaks the limit is already stored when the count is tested, hence 256
      // bytes and not 255.
      QCOMPARE(result.bytes.size(), MaxTextPieces + 1);
      QCOMPARE(quint8(result.bytes[255]), quint8(255));  // the 256th piece is still read
    }
  }

  // Checks the conversion together with HexText, which puts single spaces between bytes whatever
  // separators the text had: "FF-D0+02" comes back as "FF D0 02".
  void textsDecodeByThePortsRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<QString>("bytes");  // hex, when it converts
    QTest::newRow("well formed") << "FF D0 02 00 32 00 FA FD" << true << "FF D0 02 00 32 00 FA FD";
    QTest::newRow("any separator") << "FF-D0+02" << true << "FF D0 02";
    // Six characters long, so the next piece would start at offset 6, past the end, and none is
    // read.
    QTest::newRow("a trailing separator is not looked at") << "FF D0 " << true << "FF D0";
    QTest::newRow("a lone last digit") << "FF D0 7" << true << "FF D0 07";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("lower case") << "FF d5 02" << false << "";
    QTest::newRow("a space inside a piece") << "FF D5X 02" << false << "";
    QTest::newRow("not a hex digit") << "FF G0" << false << "";
    QTest::newRow("255 pieces") << QStringList(255, "AB").join(' ') << true << QStringList(255, "AB").join(' ');
    QTest::newRow("256 pieces") << QStringList(256, "AB").join(' ') << false << "";
  }
  void textsDecodeByThePortsRule() {
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(QString, bytes);
    const TextConversion got = TextToBytes(text);
    QCOMPARE(got.ok(), converts);
    // Compared only after a success; the empty bytes in the failing rows say nothing about what
    // was read before the failure.
    if (converts)
      QCOMPARE(HexText(got.bytes), bytes);
  }
};

// The conversion needs no window, so a core application is enough to run these tests.
QTEST_GUILESS_MAIN(TestFrameText)
#include "tst_frametext.moc"
