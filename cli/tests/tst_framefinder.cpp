// Finding frames in a board's byte stream: back-to-back frames stay apart,
// garbage and cut frames are reported, and the finder picks up again at the
// next start byte however the bytes are split into reads.
#include <QTest>

#include "cli/FrameFinder.h"
#include "protocol/BoardFrame.h"

using namespace board;
using protocol::HexText;

namespace {

// Drops the spaces before decoding, so "FF D0" becomes the two bytes 0xFF and 0xD0.
QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

const char* kindName(FoundFrame::Kind kind) {
  // There is no default case, so a compiler that warns about unhandled enum values can point out a
  // Kind added later; such a value prints as "?".
  switch (kind) {
    case FoundFrame::Kind::Frame: return "frame";
    case FoundFrame::Kind::Garbage: return "garbage";
    case FoundFrame::Kind::CutShort: return "cut";
    case FoundFrame::Kind::WrongEnd: return "wrong-end";
  }
  return "?";
}

// "frame FF D0 ...", with " invalid" appended for a frame whose fields fail.
QStringList summary(const QList<FoundFrame>& found) {
  QStringList lines;
  for (const FoundFrame& f : found) {
    QString line = QString::fromLatin1(kindName(f.kind)) + u' ' + HexText(f.bytes);
    // Only a whole frame gets the suffix. For the other kinds the leading word already tells that
    // no good frame was found.
    if (f.kind == FoundFrame::Kind::Frame && !f.valid())
      line += QStringLiteral(" invalid");
    lines << line;
  }
  return lines;
}

// Both texts serve as input and as expected output, so they must be spelled as HexText prints
// them. Here 00 32 gives 50 places and FA brightness 250; in kOther 04 B0 gives 4 * 256 + 176 =
// 1200 places, the highest number accepted.
const char kGood[] = "FF D0 02 00 32 00 FA FD";
const char kOther[] = "FF D3 07 04 B0 00 0A FD";

}  // namespace

// Each slot ending in _data fills the table for the slot of the same name without the suffix,
// which Qt Test then runs once per row.
class TestFrameFinder : public QObject {
  Q_OBJECT
 private slots:
  void findsFramesInStreams_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected");  // after the stream and a flush
    const QString good = QStringLiteral("frame ") + kGood;
    const QString other = QStringLiteral("frame ") + kOther;
    QTest::newRow("one clean frame") << hex(kGood) << QStringList{good};
    QTest::newRow("three back to back") << hex(kGood) + hex(kOther) + hex(kGood) << QStringList{good, other, good};
    QTest::newRow("garbage before") << hex("00 12 FD") + hex(kGood) << QStringList{"garbage 00 12 FD", good};
    QTest::newRow("garbage between") << hex(kGood) + hex("55 AA") + hex(kOther)
                                     << QStringList{good, "garbage 55 AA", other};
    QTest::newRow("cut frame, then a good one")
        << hex("FF D0 02 00") + hex(kOther) << QStringList{"cut FF D0 02 00", other};
    // Counted from the first FF, the eighth byte is the next frame's FF instead of FD, so the
    // seven bytes before it are a cut frame.
    QTest::newRow("frame that lost one byte")
        << hex("FF D0 02 00 32 FA FD") + hex(kOther) << QStringList{"cut FF D0 02 00 32 FA FD", other};
    QTest::newRow("doubled start byte") << hex("FF") + hex(kGood) << QStringList{"cut FF", good};
    // Eight bytes are there and no FF follows the first among them, so they are reported whole as
    // wrong-end and the search goes on behind them.
    QTest::newRow("wrong end byte, then a frame")
        << hex("FF D0 02 00 32 00 FA FC") + hex(kOther) << QStringList{"wrong-end FF D0 02 00 32 00 FA FC", other};
    // 00 FF is 255 places. The FF in the middle must not count as a new start, because the eighth
    // byte from the first FF is FD.
    QTest::newRow("255 places: FF inside a frame")
        << hex("FF D0 02 00 FF 00 FA FD") << QStringList{"frame FF D0 02 00 FF 00 FA FD"};
    QTest::newRow("invalid fields keep their place") << hex("FF DA 02 00 32 00 FA FD") + hex(kGood)
                                                     << QStringList{"frame FF DA 02 00 32 00 FA FD invalid", good};
    // Eight bytes from the cut frame's FF end in the next frame's low
    // places byte: 253 is FD.
    QTest::newRow("cut frame, then one of 253 places")
        << hex("FF D0 02") + hex("FF D1 02 00 FD 00 FA FD")
        << QStringList{"cut FF D0 02", "frame FF D1 02 00 FD 00 FA FD"};
    // The first eight bytes, FF 00 00 FF D2 03 01 FD, end in FD as well, so the end byte alone
    // cannot decide. Read as a frame they have address 00 and colour 00, while the FF inside them
    // starts a valid frame with 256 + 253 = 509 places.
    QTest::newRow("stray FF and two bytes, then 509 places")
        << hex("FF 00 00") + hex("FF D2 03 01 FD 00 10 FD") + hex(kGood)
        << QStringList{"cut FF 00 00", "frame FF D2 03 01 FD 00 10 FD", good};
    // Counterpart of the row above: eight bytes from the inner FF are FF 00 FA FD FF D0 02 00,
    // which do not end in FD. With no better start inside it, the invalid frame is kept in one
    // piece.
    QTest::newRow("invalid frame with FF inside stays whole")
        << hex("FF DA 02 00 FF 00 FA FD") + hex(kGood)
        << QStringList{"frame FF DA 02 00 FF 00 FA FD invalid", good};
    // Three bytes could still grow into a frame, so they are reported only by the flush.
    QTest::newRow("cut at the end of the stream")
        << hex(kGood) + hex("FF D1 01") << QStringList{good, "cut FF D1 01"};
    QTest::newRow("garbage only") << hex("01 02 03") << QStringList{"garbage 01 02 03"};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
    // 70 bytes come out as 64 and 6. The byte-by-byte pass expects the same split, so the length
    // of a run must not depend on the size of the reads.
    QTest::newRow("long garbage comes in runs")
        << QByteArray(70, '\x11') + hex(kGood)
        << QStringList{"garbage " + HexText(QByteArray(64, '\x11')), "garbage 11 11 11 11 11 11", good};
  }
  void findsFramesInStreams() {
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);
    FrameFinder whole;
    QList<FoundFrame> found = whole.feed(stream);
    found << whole.flush();
    QCOMPARE(summary(found), expected);

    // The same stream a byte per read, as a slow line delivers it.
    FrameFinder trickle;
    QList<FoundFrame> pieces;
    // The view covers the loop's own copy of one byte, so feed must take what it needs before it
    // returns.
    for (char b : stream)
      pieces << trickle.feed(QByteArrayView(&b, 1));
    pieces << trickle.flush();
    QCOMPARE(summary(pieces), expected);
  }

  // A frame cut short at any length, then any frame: the second one is
  // found whole, whatever its low places byte happens to look like.
  void aCutFrameNeverCostsTheNextOne_data() {
    QTest::addColumn<QByteArray>("cut");
    QTest::addColumn<QByteArray>("next");
    // Besides the two usual frames, these have FD or FF as the low places byte: 255, 253, 1021 and
    // 511 places. Those values look like an end or a start byte.
    const QList<QByteArray> frames{hex(kGood),
                                   hex(kOther),
                                   hex("FF D1 01 00 FF 00 01 FD"),
                                   hex("FF D2 03 00 FD 00 10 FD"),
                                   hex("FF D9 07 03 FD 00 FA FD"),
                                   hex("FF D4 05 01 FF 00 FA FD")};
    for (const QByteArray& cutFrom : frames) {
      // Lengths 1 to 7, since 8 would be the whole frame: 6 frames * 7 lengths * 6 followers give
      // 252 rows.
      for (int length = 1; length < 8; ++length) {
        for (const QByteArray& next : frames) {
          QTest::addRow("%s cut to %d, then %s", HexText(cutFrom).toLatin1().constData(), length,
                        HexText(next).toLatin1().constData())
              << cutFrom.first(length) << next;
        }
      }
    }
  }
  void aCutFrameNeverCostsTheNextOne() {
    QFETCH(QByteArray, cut);
    QFETCH(QByteArray, next);
    FrameFinder finder;
    QList<FoundFrame> found = finder.feed(cut + next);
    found << finder.flush();
    // The emptiness check must come first, as last() needs an element. A failure here leaves the
    // function, so first(size - 1) below is never called on an empty list.
    QVERIFY2(!found.isEmpty() && found.last().valid() && found.last().bytes == next,
             qPrintable(summary(found).join(" | ")));
    // How the cut part is reported is left open, but none of it may pass as valid: that would be a
    // frame nobody sent.
    for (const FoundFrame& f : found.first(found.size() - 1))
      QVERIFY2(!f.valid(), qPrintable(summary(found).join(" | ")));
  }

  // Seven bytes give nothing and the eighth gives the frame, without a flush or a further byte to
  // prompt it.
  void aFrameIsReportedAsSoonAsItsEndArrives() {
    FrameFinder finder;
    QVERIFY(finder.feed(hex("FF D0 02 00 32 00 FA")).isEmpty());
    const QList<FoundFrame> found = finder.feed(hex("FD"));
    QCOMPARE(found.size(), 1);
    QVERIFY(found[0].valid());
    QCOMPARE(finder.pending(), 0);
  }

  void decodesTheFields() {
    const FoundFrame f = DecodeFrame(hex("FF D5 04 01 2C 00 10 FD"));
    QVERIFY(f.valid());
    QCOMPARE(f.address(), 0xD5);
    QCOMPARE(f.colour(), 4);
    // The high byte comes first: 01 2C is 256 + 44 = 300.
    QCOMPARE(f.places(), 300);
    QCOMPARE(f.brightness(), 16);
    QCOMPARE(DescribeFrame(f),
             QString("D5  colour 04 blue  places 300  brightness 16  [FF D5 04 01 2C 00 10 FD]"));
  }

  void everyInvalidFieldIsNamed_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("address below D0") << hex("FF CF 02 00 32 00 FA FD")
                                      << QStringList{"address CF outside D0..D9"};
    QTest::newRow("address above D9") << hex("FF DA 02 00 32 00 FA FD")
                                      << QStringList{"address DA outside D0..D9"};
    QTest::newRow("colour 0") << hex("FF D0 00 00 32 00 FA FD") << QStringList{"colour 00 outside 01..07"};
    QTest::newRow("colour 8") << hex("FF D0 08 00 32 00 FA FD") << QStringList{"colour 08 outside 01..07"};
    // 04 B1 is 1024 + 177 = 1201, one above the limit; the next row has the limit itself and
    // expects an empty list.
    QTest::newRow("places 1201") << hex("FF D0 02 04 B1 00 FA FD") << QStringList{"places 1201 above 1200"};
    QTest::newRow("places 1200 is fine") << hex("FF D0 02 04 B0 00 FA FD") << QStringList{};
    QTest::newRow("zero byte set") << hex("FF D0 02 00 32 01 FA FD") << QStringList{"zero byte is 01, not 00"};
    QTest::newRow("brightness 0") << hex("FF D0 02 00 32 00 00 FD") << QStringList{"brightness 0 outside 1..250"};
    QTest::newRow("brightness 251") << hex("FF D0 02 00 32 00 FB FD")
                                    << QStringList{"brightness 251 outside 1..250"};
    // The zero byte is 00 here, so four reasons are expected, in the order of the fields in the
    // frame.
    QTest::newRow("several at once") << hex("FF 00 09 FF FF 00 00 FD")
                                     << QStringList{"address 00 outside D0..D9", "colour 09 outside 01..07",
                                                    "places 65535 above 1200", "brightness 0 outside 1..250"};
  }
  // Calls DecodeFrame directly, so the FF bytes inside a row are plain field values and no search
  // for a start takes part. The lists must match in order as well as content.
  void everyInvalidFieldIsNamed() {
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, reasons);
    QCOMPARE(DecodeFrame(frame).reasons, reasons);
  }

  void wrongEndNamesTheEndByteFirst() {
    FrameFinder finder;
    const QList<FoundFrame> found = finder.feed(hex("FF DA 02 00 32 00 FA 00"));
    QCOMPARE(found.size(), 1);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // separate macro arguments.
    QCOMPARE(found[0].reasons, (QStringList{"end byte 00, not FD", "address DA outside D0..D9"}));
    QCOMPARE(DescribeFrame(found[0]),
             QString("invalid [FF DA 02 00 32 00 FA 00]: end byte 00, not FD; address DA outside D0..D9"));
  }
};

QTEST_GUILESS_MAIN(TestFrameFinder)
#include "tst_framefinder.moc"
