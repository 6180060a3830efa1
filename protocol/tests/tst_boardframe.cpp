// The board frame: what each frame encodes to, what bytes and texts decode
// to, every refusal with its text, the boundaries of each range, and the
// board names.
#include <QTest>

#include "protocol/BoardFrame.h"

using namespace protocol;

// Lets a BoardFrame travel through addColumn and QFETCH. The macro specialises a Qt template, so
// it stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(protocol::BoardFrame)

namespace {

// Drops the spaces and lets Qt parse the digits, so the expected bytes do not depend on
// TextToBytes, which is part of what is tested.
QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

// The reasons as ints, in the order they were refused, to compare with a QList<int> column.
QList<int> reasonsOf(const Decoded& d) {
  QList<int> out;
  for (const Refused& r : d.refusals)
    out << int(r.reason);
  return out;
}

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. QFETCH finds a
// value by its column name, so a variable's name and type must match the addColumn call.
class TestBoardFrame : public QObject {
  Q_OBJECT

 private slots:
  void encodes_data() {
    QTest::addColumn<BoardFrame>("frame");
    QTest::addColumn<QString>("text");
    QTest::newRow("defaults") << BoardFrame{} << "FF D0 02 00 32 00 FA FD";
    // 1200 is 04 B0: 4 * 256 + 176.
    QTest::newRow("white 1200") << BoardFrame{3, White, 1200, 10} << "FF D3 07 04 B0 00 0A FD";
    QTest::newRow("red zero, dimmest") << BoardFrame{9, Red, 0, 1} << "FF D9 01 00 00 00 01 FD";
    QTest::newRow("blue 300") << BoardFrame{5, Blue, 300, 16} << "FF D5 04 01 2C 00 10 FD";
    // This row and the next sit on either side of the carry into the high byte: 255 is 00 FF, 256
    // is 01 00.
    QTest::newRow("places 255, high byte 0") << BoardFrame{0, Green, 255, 250} << "FF D0 02 00 FF 00 FA FD";
    QTest::newRow("places 256, high byte 1") << BoardFrame{0, Green, 256, 250} << "FF D0 02 01 00 00 FA FD";
  }
  void encodes() {
    QFETCH(BoardFrame, frame);
    QFETCH(QString, text);
    QCOMPARE(frame.toText(), text);
    QCOMPARE(frame.toBytes(), hex(text.toLatin1()));
    QVERIFY(frame.inRange());
    // And back: the text and its bytes decode to the same frame.
    QCOMPARE(DecodeText(text).frame, std::optional<BoardFrame>(frame));
    // Straight from bytes, without the text conversion, so a fault in one path is told apart from
    // the other.
    QCOMPARE(Decode(frame.toBytes()).frame, std::optional<BoardFrame>(frame));
  }

  void bytesAreRefusedWithEveryReason_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("reasons");
    QTest::addColumn<QStringList>("texts");
    // Gives the row a QList<int>, the type its column was declared with; a row value of another
    // type would not match the column.
    auto r = [](std::initializer_list<Refusal> list) {
      QList<int> out;
      for (Refusal x : list)
        out << int(x);
      return out;
    };
    QTest::newRow("seven bytes") << hex("FF D0 02 00 32 00 FA") << r({Refusal::Length})
                                 << QStringList{"7 bytes, not 8"};
    QTest::newRow("nine bytes") << hex("FF D0 02 00 32 00 FA FD 00") << r({Refusal::Length})
                                << QStringList{"9 bytes, not 8"};
    // Length 0 is refused before any byte is indexed.
    QTest::newRow("none") << QByteArray() << r({Refusal::Length}) << QStringList{"0 bytes, not 8"};
    QTest::newRow("start FE") << hex("FE D0 02 00 32 00 FA FD") << r({Refusal::Start})
                              << QStringList{"start byte FE, not FF"};
    QTest::newRow("end FE") << hex("FF D0 02 00 32 00 FA FE") << r({Refusal::End})
                            << QStringList{"end byte FE, not FD"};
    // CF and DA are the direct neighbours of D0..D9; they decode to the digits -1 and 10.
    QTest::newRow("address CF") << hex("FF CF 02 00 32 00 FA FD") << r({Refusal::Address})
                                << QStringList{"address CF outside D0..D9"};
    QTest::newRow("address DA") << hex("FF DA 02 00 32 00 FA FD") << r({Refusal::Address})
                                << QStringList{"address DA outside D0..D9"};
    QTest::newRow("colour 0") << hex("FF D0 00 00 32 00 FA FD") << r({Refusal::Colour})
                              << QStringList{"colour 00 outside 01..07"};
    QTest::newRow("colour 8") << hex("FF D0 08 00 32 00 FA FD") << r({Refusal::Colour})
                              << QStringList{"colour 08 outside 01..07"};
    // 04 B1 is 4 * 256 + 177 = 1201, one above the limit.
    QTest::newRow("places 1201") << hex("FF D0 02 04 B1 00 FA FD") << r({Refusal::Places})
                                 << QStringList{"places 1201 above 1200"};
    QTest::newRow("zero byte 01") << hex("FF D0 02 00 32 01 FA FD") << r({Refusal::Zero})
                                  << QStringList{"zero byte is 01, not 00"};
    QTest::newRow("brightness 0") << hex("FF D0 02 00 32 00 00 FD") << r({Refusal::Brightness})
                                  << QStringList{"brightness 0 outside 1..250"};
    QTest::newRow("brightness 251") << hex("FF D0 02 00 32 00 FB FD") << r({Refusal::Brightness})
                                    << QStringList{"brightness 251 outside 1..250"};
    // The logged raw frame that identify --restore once sent again.
    QTest::newRow("places 65535, brightness 255")
        << hex("FF D3 07 FF FF 00 FF FD") << r({Refusal::Places, Refusal::Brightness})
        << QStringList{"places 65535 above 1200", "brightness 255 outside 1..250"};
    // Collects the seven reasons Decode can give for eight bytes. The end byte is reported second
    // although it stands last, and 05 00 reads as 5 * 256 = 1280 places.
    QTest::newRow("everything wrong: framing first, then the fields in byte order")
        << hex("00 00 00 05 00 07 00 00")
        << r({Refusal::Start, Refusal::End, Refusal::Address, Refusal::Colour, Refusal::Places, Refusal::Zero,
              Refusal::Brightness})
        << QStringList{"start byte 00, not FF",      "end byte 00, not FD",    "address 00 outside D0..D9",
                       "colour 00 outside 01..07",   "places 1280 above 1200", "zero byte is 07, not 00",
                       "brightness 0 outside 1..250"};
  }
  // Compares reasons and texts as whole lists, so an extra refusal or a changed order fails as
  // well as a missing one.
  void bytesAreRefusedWithEveryReason() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, reasons);
    QFETCH(QStringList, texts);
    const Decoded d = Decode(bytes);
    QVERIFY(!d.ok());
    QVERIFY(!d.frame);
    QCOMPARE(reasonsOf(d), reasons);
    QCOMPARE(d.reasons(), texts);
    // A refused input is still handed back unchanged.
    QCOMPARE(d.bytes, bytes);
    for (int reason : reasons)
      QVERIFY(d.refused(Refusal(reason)));
  }

  // The lowest and the highest accepted value of the four fields, each set in one frame.
  void boundariesDecode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<BoardFrame>("frame");
    QTest::newRow("D0, red, 0 places, brightness 1") << "FF D0 01 00 00 00 01 FD" << BoardFrame{0, Red, 0, 1};
    QTest::newRow("D9, white, 1200 places, brightness 250")
        << "FF D9 07 04 B0 00 FA FD" << BoardFrame{9, White, 1200, 250};
  }
  void boundariesDecode() {
    QFETCH(QString, text);
    QFETCH(BoardFrame, frame);
    const Decoded d = DecodeText(text);
    // Returns from the test on failure, with the refusals as its message, so the optional below is
    // not dereferenced empty.
    QVERIFY2(d.ok(), qPrintable(d.reasons().join("; ")));
    QCOMPARE(*d.frame, frame);
    QVERIFY(d.refusals.isEmpty());
  }

  // Each row puts one field a single step outside its range and leaves the others valid, so a
  // missing comparison in inRange shows up by name. Places -1 can be tried only on a frame built
  // by hand, as two decoded bytes never give a negative count.
  void outOfRangeFramesAreNotInRange_data() {
    QTest::addColumn<BoardFrame>("frame");
    QTest::newRow("address -1") << BoardFrame{-1, Green, 50, 250};
    QTest::newRow("address 10") << BoardFrame{10, Green, 50, 250};
    QTest::newRow("colour 0") << BoardFrame{0, 0, 50, 250};
    QTest::newRow("colour 8") << BoardFrame{0, 8, 50, 250};
    QTest::newRow("places -1") << BoardFrame{0, Green, -1, 250};
    QTest::newRow("places 1201") << BoardFrame{0, Green, 1201, 250};
    QTest::newRow("brightness 0") << BoardFrame{0, Green, 50, 0};
    QTest::newRow("brightness 251") << BoardFrame{0, Green, 50, 251};
  }
  void outOfRangeFramesAreNotInRange() {
    QFETCH(BoardFrame, frame);
    QVERIFY(!frame.inRange());
  }

  // Only the first refusal is compared here. It shows whether a text failed in the conversion or
  // became bytes that are no frame.
  void textsAreRefusedWithTheirReason_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("first");
    QTest::newRow("empty") << "" << int(Refusal::NotText);
    QTest::newRow("lower case") << "ff d3 02 00 78 00 fa fd" << int(Refusal::NotText);
    // All nine pieces are valid hex, so the text converts and the count is what is refused.
    QTest::newRow("nine bytes") << "FF D3 02 00 78 00 FA FD 07" << int(Refusal::Length);
    QTest::newRow("no end byte") << "FF D3 02 00 78 00 FA FE" << int(Refusal::End);
    QTest::newRow("address DA") << "FF DA 02 00 78 00 FA FD" << int(Refusal::Address);
  }
  void textsAreRefusedWithTheirReason() {
    QFETCH(QString, text);
    QFETCH(int, first);
    const Decoded d = DecodeText(text);
    // Must stay before front(), which needs a list that is not empty; a result that is not ok has
    // at least one refusal.
    QVERIFY(!d.ok());
    QCOMPARE(int(d.refusals.front().reason), first);
  }

  // The letter x is no hex digit, so the first piece already fails and no byte checks run.
  void notTextSaysSo() { QCOMPARE(DecodeText(u"xx").reasons(), QStringList{"frame text does not convert"}); }

  void boardNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digit");  // -1: refused
    // Covers all ten board names, with the digit as the expected result.
    for (int d = 0; d <= 9; ++d)
      QTest::addRow("D%d", d) << QString("D%1").arg(d) << d;
    QTest::newRow("lower case") << "d3" << -1;
    QTest::newRow("leading space") << " D3" << -1;
    QTest::newRow("trailing space") << "D3 " << -1;
    QTest::newRow("two digits") << "D10" << -1;
    QTest::newRow("hex digit") << "DA" << -1;
    QTest::newRow("letter alone") << "D" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("other letter") << "E1" << -1;
    // U+FF13 is a digit 3 in Unicode, but it lies outside the plain range '0' to '9' that
    // ParseAddress compares with.
    QTest::newRow("full-width digit") << QString::fromUtf16(u"D\uFF13") << -1;
  }
  void boardNames() {
    QFETCH(QString, text);
    QFETCH(int, digit);
    QCOMPARE(ParseAddress(text), digit < 0 ? std::nullopt : std::optional<int>(digit));
    // For accepted names AddressName is the inverse: "D3" gives 3, and 3 gives "D3" again.
    if (digit >= 0)
      QCOMPARE(AddressName(digit), text);
  }

  void refusedNamesGetTheOneMessage() {
    QCOMPARE(AddressRefusal("d3"), QString("invalid address \"d3\": use D0 to D9"));
  }

  void coloursHaveTheirNames() {
    QCOMPARE(ColourName(LightBlue), QString("light blue"));
    QCOMPARE(RussianColourName(Green), QString("Зелёный"));
    QCOMPARE(RussianColourName(White), QString("Белый"));
    // Codes 0 and 8 lie just outside 1..7 and would index the name tables at -1 and 7 without the
    // range check.
    QVERIFY(ColourName(0).isEmpty());
    QVERIFY(RussianColourName(8).isEmpty());
  }
};

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestBoardFrame)
#include "tst_boardframe.moc"
