// Property bags and window definitions: defaults stay out, what is written
// reads back the same, and conversions fail the way loading expects.
#include <QPainter>
#include <QTest>

#include "host/gui/PropertyBag.h"
#include "host/gui/WindowDefinition.h"

using namespace host;

Q_DECLARE_METATYPE(std::function<void()>)

class TestPropertyBag : public QObject {
  Q_OBJECT
 private slots:
  // Each write passes a value and its default, and an equal pair stores nothing. Text, numbers,
  // booleans and a null picture all follow this rule.
  void defaultsAreLeftOut() {
    PropertyBag bag;
    bag.WriteProperty("Caption", QString(""), QString(""));
    bag.WriteProperty("BackColor", 0x00CCD9DE, 0x00CCD9DE);
    bag.WriteProperty("Enabled", true, true);
    bag.WriteProperty("Picture", PictureValue(nullptr), PictureValue(nullptr));
    QVERIFY(bag.isEmpty());
    // False differs from the default true, so this one name is stored, which gives the next write
    // something to remove.
    bag.WriteProperty("Enabled", false, true);
    QCOMPARE(bag.names(), QStringList{"Enabled"});
    // Writing the default again removes the earlier value.
    bag.WriteProperty("Enabled", true, true);
    QVERIFY(bag.isEmpty());
  }

  void readGivesDefaultWhenAbsent() {
    PropertyBag bag;
    QCOMPARE(bag.ReadProperty("Text", QString("d")).toString(), QString("d"));
  }

  void fontDefaultComparesByValue() {
    // The ambient font is a different object each window; equal fields are a default.
    PropertyBag bag;
    bag.WriteProperty("Font", FontValue(NewFont("Tahoma", 8.25)), FontValue(NewFont("Tahoma", 8.25)));
    QVERIFY(bag.isEmpty());
  }

  // One value of each kind goes into a bag, through a window definition to JSON and back. The
  // typed conversions then read it, so a kind that JSON lost or changed shows up here.
  void jsonRoundTripKeepsEveryKind() {
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(QColor(10, 20, 30));
    // A single pixel of another colour, left of the middle, makes a plain fill or a mirrored image
    // fail the comparison below.
    img.setPixel(1, 1, qRgb(255, 0, 0));
    PropertyBag bag;
    bag.WriteProperty("Caption", QString::fromUtf8("Отправить && Данные"));
    bag.WriteProperty("BackColor", 0x00E0E0E0);
    // The top bit is set, so as a signed 32-bit number this is -2147483630. The sign has to
    // survive the trip through JSON.
    bag.WriteProperty("ForeColor", static_cast<qint32>(0x80000012u));
    bag.WriteProperty("AllowFocus", true);
    bag.WriteProperty("Font", FontValue(NewFont("Tahoma", 8.25, true, false, 204)));
    bag.WriteProperty("Picture", PictureValue(PictureFromImage(img)));
    // A picture without an image is still a stored value. It must come back as an object, unlike a
    // name that was never written.
    bag.WriteProperty("SkinUp", PictureValue(LoadPicture("")));

    WindowDefinition def;
    def.setBag("BTNSend_Click", bag);
    const WindowDefinition back = WindowDefinition::fromJson(def.toJson());
    const PropertyBag b = back.bag("BTNSend_Click");

    QCOMPARE(ToString(b.ReadProperty("Caption")), QString::fromUtf8("Отправить && Данные"));
    QCOMPARE(ToLong(b.ReadProperty("BackColor")), 0x00E0E0E0);
    QCOMPARE(ToLong(b.ReadProperty("ForeColor")), static_cast<qint32>(0x80000012u));
    QCOMPARE(ToBoolean(b.ReadProperty("AllowFocus")), true);
    const FontRef f = ToFont(b.ReadProperty("Font"));
    QVERIFY(f);
    // The font read back is a new object, so the fields are compared and not the references.
    QCOMPARE(*f, *NewFont("Tahoma", 8.25, true, false, 204));
    const PictureRef p = ToPicture(b.ReadProperty("Picture"));
    QVERIFY(p && p->hasImage());
    // QImage equality also looks at the pixel format, which a reloaded picture need not share, so
    // it is converted to the format of the original first.
    QCOMPARE(p->image().convertToFormat(QImage::Format_ARGB32), img);
    const PictureRef empty = ToPicture(b.ReadProperty("SkinUp"));
    QVERIFY(empty && !empty->hasImage());
    // This name was never written: the absent value converts to a null picture and does not throw.
    QVERIFY(!ToPicture(b.ReadProperty("PictureDown")));
  }

  // Rows that must fail leave the expected value invalid, because it is not compared once the
  // conversion throws.
  void conversions_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QVariant>("expected");
    // True becomes -1, not 1.
    QTest::newRow("bool to Long") << QVariant(true) << "Long" << false << QVariant(-1);
    QTest::newRow("numeric text to Long") << QVariant("42") << "Long" << false << QVariant(42);
    QTest::newRow("word to Long") << QVariant("abc") << "Long" << true << QVariant();
    // A half goes to the even neighbour: 2.5 gives 2, where rounding half up would give 3.
    QTest::newRow("2.5 rounds to even") << QVariant(2.5) << "Long" << false << QVariant(2);
    QTest::newRow("Long overflow") << QVariant(qlonglong(1) << 40) << "Long" << true << QVariant();
    // 40000 would fit a Long but is past the 16-bit maximum of 32767. The next row takes the
    // lowest value that still fits.
    QTest::newRow("Integer overflow") << QVariant(40000) << "Integer" << true << QVariant();
    QTest::newRow("Integer fits") << QVariant(-32768) << "Integer" << false << QVariant(-32768);
    QTest::newRow("True text") << QVariant("True") << "Boolean" << false << QVariant(true);
    QTest::newRow("zero is False") << QVariant(0) << "Boolean" << false << QVariant(false);
    QTest::newRow("word to Boolean") << QVariant("maybe") << "Boolean" << true << QVariant();
    QTest::newRow("number to String") << QVariant(7) << "String" << false << QVariant("7");
    QTest::newRow("font to String") << FontValue(NewFont("Tahoma", 9)) << "String" << true << QVariant();
    QTest::newRow("text to Font") << QVariant("Tahoma") << "Font" << true << QVariant();
    QTest::newRow("text to Picture") << QVariant("x.png") << "Picture" << true << QVariant();
  }
  void conversions() {
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(bool, fails);
    QFETCH(QVariant, expected);
    try {
      QVariant got;
      if (type == "Long")
        got = ToLong(value);
      else if (type == "Integer")
        got = int(ToInteger(value));
      else if (type == "Boolean")
        got = ToBoolean(value);
      else if (type == "String")
        got = ToString(value);
      else if (type == "Font")
        got = FontValue(ToFont(value));
      else
        got = PictureValue(ToPicture(value));
      // Getting this far means nothing was thrown, so a row marked as failing stops here. Only
      // PropertyTypeError counts as the expected failure.
      QVERIFY2(!fails, "conversion should have failed");
      QCOMPARE(got, expected);
    } catch (const PropertyTypeError&) {
      QVERIFY2(fails, "conversion should have succeeded");
    }
  }

  void damagedDefinitionIsEmpty_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not json") << QByteArray("\x01\x02garbage");
    QTest::newRow("array") << QByteArray("[1,2]");
    // The Caption entry is complete but the braces are not closed. Even so, no control is kept
    // from the readable part.
    QTest::newRow("truncated") << QByteArray("{\"BTN\": {\"Caption\": \"x\"");
  }
  void damagedDefinitionIsEmpty() {
    QFETCH(QByteArray, json);
    QString error;
    const WindowDefinition def = WindowDefinition::fromJson(json, &error);
    QVERIFY(def.controls().isEmpty());
    QVERIFY(!error.isEmpty());
  }

  // Values are dropped one by one: the array, the unfamiliar object and the null vanish, while the
  // plain number beside them stays.
  void unknownValueShapesCountAsNotStored() {
    const WindowDefinition def = WindowDefinition::fromJson(
        R"({"c": {"A": [1,2], "B": {"other": 1}, "C": null, "D": 5}})");
    QCOMPARE(def.bag("c").names(), QStringList{"D"});
  }
};

QTEST_MAIN(TestPropertyBag)
#include "tst_propertybag.moc"
