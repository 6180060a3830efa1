// Field codes and the composed frame text.
#include <QTest>

#include "app/frame/Frame.h"
#include "protocol/BoardFrame.h"

using namespace frame;

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name without the ending then runs once per row.
class TestFrame : public QObject {
  Q_OBJECT
 private slots:
  void placesCodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    // The values sit on both sides of each change in digit count: 15 and 16, 255 and 256. The
    // first entry spells out std::pair so that the type of the list can be deduced.
    for (auto [n, c] : {std::pair{0, "00 00"},
                        {5, "00 05"},
                        {15, "00 0F"},
                        {16, "00 10"},
                        {50, "00 32"},
                        {255, "00 FF"},
                        {256, "01 00"},
                        {300, "01 2C"},
                        {1200, "04 B0"}})
      QTest::addRow("places %d", n) << QString::number(n) << QString(c);
  }
  void placesCodes() {
    QFETCH(QString, text);
    QFETCH(QString, code);
    // Comparing optionals makes a missing code a plain test failure instead of a read of an empty
    // value.
    QCOMPARE(PlacesCode(text), std::optional<QString>(code));
  }

  // Checks only that no code is returned; keeping the previous one is up to the caller.
  void placesOutsideThreeDigitsKeepThePreviousCode_data() {
    QTest::addColumn<QString>("text");
    // 4096 is 1000 in hex, the first number with four digits.
    QTest::newRow("4096 has four digits") << "4096";
    QTest::newRow("not a number") << "abc";
    QTest::newRow("empty") << "";
    // This one does convert to a number and is refused for its sign.
    QTest::newRow("negative") << "-1";
  }
  void placesOutsideThreeDigitsKeepThePreviousCode() {
    QFETCH(QString, text);
    QVERIFY(!PlacesCode(text).has_value());
  }

  void brightnessCodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    // 15 and 16 mark the step from a padded digit to two digits.
    for (auto [n, c] : {std::pair{1, "01"}, {10, "0A"}, {15, "0F"}, {16, "10"}, {250, "FA"}})
      QTest::addRow("brightness %d", n) << QString::number(n) << QString(c);
  }
  void brightnessCodes() {
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(BrightnessCode(text), std::optional<QString>(code));
  }

  // Ties the two ends of the list to their codes: position 0, red, is "01" and position 6, white,
  // is "07".
  void colourCodesFollowTheListOrder() {
    const QStringList names = ColorNames();
    QCOMPARE(names.size(), 7);
    QCOMPARE(names.first(), QString("Красный"));
    QCOMPARE(names.last(), QString("Белый"));
    for (int i = 0; i < 7; ++i)
      QCOMPARE(ColorCode(i), QString("0%1").arg(i + 1));
  }

  void addressListHoldsTheBoardNames() {
    QCOMPARE(AddressItems().size(), 10);
    QCOMPARE(AddressItems().at(0), QString("D0"));
    QCOMPARE(AddressItems().at(9), QString("D9"));
  }

  // The window composes through text codes and the command line encodes the
  // frame as a value: for every item of every list the two agree.
  void everyListItemComposesTheBoardFrame() {
    // Supplies the fields that a loop does not vary.
    const protocol::BoardFrame defaults;
    // The address serves directly as a list index, while colours count from 1 and positions from
    // 0, hence the minus one. The codes are read without a check, so every value passed in must
    // convert.
    auto compose = [](const protocol::BoardFrame& f) {
      return ComposeFrame(AddressItems().at(f.address), ColorCode(f.colour - 1),
                          *PlacesCode(QString::number(f.places)), *BrightnessCode(QString::number(f.brightness)));
    };
    // Each loop varies one field and holds the other three at their defaults, so the runs add up
    // instead of multiplying.
    for (int digit = protocol::FirstAddress; digit <= protocol::LastAddress; ++digit) {
      const protocol::BoardFrame f{digit, defaults.colour, defaults.places, defaults.brightness};
      QCOMPARE(compose(f), f.toText());
    }
    for (int colour = protocol::MinColour; colour <= protocol::MaxColour; ++colour) {
      const protocol::BoardFrame f{defaults.address, colour, defaults.places, defaults.brightness};
      QCOMPARE(compose(f), f.toText());
    }
    for (int places = protocol::MinPlaces; places <= protocol::MaxPlaces; ++places) {
      const protocol::BoardFrame f{defaults.address, defaults.colour, places, defaults.brightness};
      QCOMPARE(compose(f), f.toText());
    }
    for (int brightness = protocol::MinBrightness; brightness <= protocol::MaxBrightness; ++brightness) {
      const protocol::BoardFrame f{defaults.address, defaults.colour, defaults.places, brightness};
      QCOMPARE(compose(f), f.toText());
    }
  }

  void composedFrames_data() {
    QTest::addColumn<QString>("address");
    // A list position, not the code in the frame: 1 comes out as "02".
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("places");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<QString>("text");
    QTest::newRow("defaults") << "D0" << 1 << 50 << 250 << "FF D0 02 00 32 00 FA FD";
    QTest::newRow("one place") << "D0" << 1 << 1 << 250 << "FF D0 02 00 01 00 FA FD";
    // Position 6 gives "07", 1200 gives "04 B0" and 10 gives "0A".
    QTest::newRow("white 1200") << "D3" << 6 << 1200 << 10 << "FF D3 07 04 B0 00 0A FD";
    QTest::newRow("red zero") << "D9" << 0 << 0 << 1 << "FF D9 01 00 00 00 01 FD";
    QTest::newRow("blue 300") << "D5" << 3 << 300 << 16 << "FF D5 04 01 2C 00 10 FD";
  }
  void composedFrames() {
    QFETCH(QString, address);
    QFETCH(int, colour);
    QFETCH(int, places);
    QFETCH(int, brightness);
    QFETCH(QString, text);
    const QString got = ComposeFrame(address, ColorCode(colour), *PlacesCode(QString::number(places)),
                                     *BrightnessCode(QString::number(brightness)));
    QCOMPARE(got, text);
    // Eight pairs of digits and seven spaces: 16 + 7 = 23.
    QCOMPARE(got.size(), 23);
  }

  // The separators are written even around an empty code, so two spaces in a row mark each gap.
  void emptyCodesLeaveTheirPlacesEmpty() {
    // The texts start-up passes through before every list is restored.
    QCOMPARE(ComposeFrame("", "02", "", ""), QString("FF  02  00  FD"));
    QCOMPARE(ComposeFrame("D0", "02", "", ""), QString("FF D0 02  00  FD"));
    QCOMPARE(ComposeFrame("D0", "02", "", "FA"), QString("FF D0 02  00 FA FD"));
  }

  // Neither the case nor the length of the address is touched, even when it is no board name.
  void typedAddressGoesInUnchanged() {
    QCOMPARE(ComposeFrame("d12x", "02", "00 32", "FA"), QString("FF d12x 02 00 32 00 FA FD"));
  }
};

// Runs without a display, as the tests use no widgets. The include after it brings in the moc
// output that a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestFrame)
#include "tst_frame.moc"
