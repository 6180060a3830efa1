// The skinned button as a control: its values at creation and loading, the
// property assignments, saving and loading through a window definition, bad
// stored values, and the face it draws, checked on the face's pixels.
#include <QSignalSpy>
#include <QTest>

#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/ButSamInside.h"
#include "controls/ButSam/tests/SendButton.h"
#include "controls/ButSam/draw/WinDraw.h"
#include "host/gui/PropertyBag.h"
#include "host/gui/WindowDefinition.h"
#include "host/widgets/Shape.h"

using butsam::Inside;

namespace {

using testing::kSendCaption;

// The order in which the properties are assigned and announced, at creation and at loading. It is
// part of the behaviour: a load that stops at a bad value keeps what came before it in this list.
// The length also serves as the expected number of signals and of saved entries.
const QStringList kPropertyOrder = {
    "AllowDefault",     "AllowFocus",     "ButtonForm",     "BackColor",   "Caption",         "CaptionOffsetX",
    "CaptionOffsetY",   "Enabled",        "ForeColor",      "Font",        "HighlightColor",  "HighlightPicture",
    "MouseIcon",        "MousePointer",   "OLEDropMode",    "Picture",     "PictureDisabled", "PictureDown",
    "PictureFocus",     "PictureOffsetX", "PictureOffsetY", "PictureOver", "RightToLeft",     "SkinDisabled",
    "SkinDown",         "SkinFocus",      "SkinOver",       "SkinUp",      "ButtonStyle",     "ToolTipText",
    "TransparentColor", "ButtonValue",    "WhatsThisHelpID"};

// RGB32 has no alpha channel that could let the background through, so the given colour is what
// the face has to show.
QImage solidImage(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

host::PictureRef solidPicture(int w, int h, QRgb colour) {
  return host::PictureFromImage(solidImage(w, h, colour));
}

// Reads from the button's own drawing surface, not from the screen, so the widget need not be
// shown. The result has red in the low byte: an image pixel qRgb(10, 200, 30) reads as 0x001EC80A.
// Outside the surface it is CLR_INVALID.
host::Color pixel(const ButSam& b, int x, int y) { return butsam::GetPixel(Inside::surface(b), x, y); }

// Whether the widget shows (and takes input at) a point: no mask means all of it.
bool visibleAt(const QWidget& w, QPoint p) { return w.mask().isEmpty() || w.mask().contains(p); }

// The smallest rectangle holding every face pixel that is not `background`.
QRect inkBox(const QImage& image, QRgb background) {
  // Starts null and grows by union, so a face without ink gives QRect(), which the far-off tests
  // compare with.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
        box |= QRect(x, y, 1, 1);
  return box;
}

// The order is fixed, which lets the round trip compare the pictures of two buttons index by
// index.
QList<host::PictureRef> allPictures(const ButSam& b) {
  return {b.MouseIcon(),    b.Picture(),  b.PictureDisabled(), b.PictureDown(), b.PictureFocus(), b.PictureOver(),
          b.SkinDisabled(), b.SkinDown(), b.SkinFocus(),       b.SkinOver(),    b.SkinUp()};
}

}  // namespace

// Builds buttons in two ways that start out differently. createdButton runs InitProperties, which
// gives the picture properties empty picture objects; sendButton runs ReadProperties, where a
// picture missing from the bag stays null. Null and empty lead to different drawing, so a test has
// to pick the way that suits it. State, frame and surface are not public and are read through
// Inside.
class tst_ButSam : public QObject {
  Q_OBJECT

  host::AmbientProperties m_ambient;
  // One object shared by the tests, so that they can check by pointer that a button took over the
  // ambient font itself and not an equal one.
  host::FontRef m_ambientFont = host::NewFont(QStringLiteral("Tahoma"), 8.25, false, false, 204);

  // A placed send button, 113 x 21 pixels as the main window sizes it.
  std::unique_ptr<ButSam> sendButton() { return testing::SendButton(&m_ambient); }

  // The size is set before InitProperties, so the first face is already drawn at the size the test
  // asked for.
  std::unique_ptr<ButSam> createdButton(QSize size = QSize(113, 24)) {
    auto b = std::make_unique<ButSam>();
    b->setAmbient(&m_ambient);
    b->resize(size);
    b->InitProperties();
    return b;
  }

 private slots:
  // Qt Test calls this before each test function and each data row. The focus and skin tests
  // change the ambient values, and without the reset those would carry over into the next row.
  void init() {
    m_ambient.setUserMode(true);
    m_ambient.setDisplayAsDefault(false);
    m_ambient.setFont(m_ambientFont);
  }

  // --- Creation and loading ---

  void creationAssignsTheTableInOrder() {
    ButSam b;
    b.setAmbient(&m_ambient);
    // At 15 twips to the pixel, 1200 / 15 = 80 and 360 / 15 = 24.
    QCOMPARE(b.size(), QSize(80, 24));  // 1200 x 360 twips, before any property
    // The spy has to be in place before InitProperties, which announces the properties as it
    // assigns them.
    QSignalSpy changed(&b, &host::UserControl::propertyChanged);
    b.InitProperties();
    QStringList names;
    for (const auto& args : changed)
      names << args.at(0).toString();
    QCOMPARE(names, kPropertyOrder);

    QCOMPARE(b.AllowDefault(), true);
    QCOMPARE(b.AllowFocus(), false);
    QCOMPARE(b.ButtonForm(), 0);
    QCOMPARE(b.BackColor(), 0x00CCD9DE);
    QCOMPARE(b.Caption(), QString());
    QCOMPARE(b.Enabled(), true);
    QCOMPARE(b.ForeColor(), host::Color(0x80000012));
    QCOMPARE(b.Font().get(), m_ambientFont.get());
    QCOMPARE(b.HighlightColor(), 0x004B4A4D);
    QCOMPARE(b.TransparentColor(), 0x00FF0000);
    QCOMPARE(b.ButtonValue(), 1);
    QCOMPARE(Inside::ButtonState(b), 1);
    // isHidden is asked instead of isVisible because the button is never shown here. A child of an
    // unshown parent is not visible in either case, while isHidden still reports what the control
    // asked for.
    QVERIFY(Inside::Actives(b)->isHidden());
    QVERIFY(!Inside::Timer1(b)->Enabled());
    QCOMPARE(Inside::Timer1(b)->Interval(), ButSam::TrackingInterval);
    // Eleven empty pictures, each an object of its own.
    const auto pictures = allPictures(b);
    for (const auto& p : pictures) {
      QVERIFY(p);
      QVERIFY(!p->hasImage());
      QCOMPARE(pictures.count(p), 1);
    }
  }

  void loadingAnEmptyBagGivesTheLoadingDefaults() {
    ButSam b;
    b.setAmbient(&m_ambient);
    QSignalSpy changed(&b, &host::UserControl::propertyChanged);
    b.ReadProperties(host::PropertyBag());
    // Loading goes through the full list even when the bag is empty: each property is assigned its
    // default and announced.
    QCOMPARE(changed.count(), kPropertyOrder.size());
    for (const auto& p : allPictures(b))
      QVERIFY(!p);  // none, not empty
    QCOMPARE(b.Font().get(), m_ambientFont.get());
    QCOMPARE(b.BackColor(), 0x00CCD9DE);
    QCOMPARE(Inside::ButtonState(b), 1);
    QVERIFY(Inside::Actives(b)->isHidden());
  }

  // The same ButtonForm gives two different faces depending on whether SkinUp is an empty picture
  // or null.
  void buttonForm2CreatedOrLoaded_data() {
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("skinFace");
    // Created: SkinUp is an empty picture, which counts as set, so the skin
    // drawing runs and, with no image to show, nothing of the face is seen.
    QTest::newRow("created: skin face") << true << true;
    // Loaded from a bag without pictures: SkinUp is none, the plain face.
    QTest::newRow("loaded: plain face") << false << false;
  }

  void buttonForm2CreatedOrLoaded() {
    QFETCH(bool, created);
    QFETCH(bool, skinFace);
    ButSam b;
    b.setAmbient(&m_ambient);
    b.resize(113, 24);
    if (created) {
      b.InitProperties();
      b.setButtonForm(2);
    } else {
      host::PropertyBag bag;
      // The third argument is the default; a value equal to it is left out of the bag. 2 differs
      // from 0, so it is stored.
      bag.WriteProperty(QStringLiteral("ButtonForm"), 2, 0);
      b.ReadProperties(bag);
    }
    QCOMPARE(b.ButtonForm(), 2);
    QCOMPARE(Inside::surface(b).backStyle() == butsam::BackStyle::Transparent, skinFace);
    // With the skin face the widget's mask excludes the point. QWidget treats an empty mask as no
    // mask at all, so hiding everything needs a mask that is not empty and yet covers nothing of
    // the face, which is what visibleAt tells apart.
    QCOMPARE(visibleAt(b, QPoint(50, 10)), !skinFace);
    QCOMPARE(b.size(), QSize(113, 24));  // a skin without image keeps the size
    // Holds for both rows: the surface is filled with the back colour even when the mask lets
    // nothing of it be seen.
    QCOMPARE(pixel(b, 1, 1), b.BackColor());
  }

  void sendButtonLoadsFromTheWindowDefinition() {
    const auto b = sendButton();
    // The definition stores the decimal number 14737632, which is 224 * 65536 + 224 * 256 + 224,
    // or 0xE0E0E0.
    QCOMPARE(b->BackColor(), 0x00E0E0E0);
    QCOMPARE(b->Caption(), kSendCaption);
    QVERIFY(b->Font());
    QCOMPARE(b->Font()->Name, QStringLiteral("Tahoma"));
    QCOMPARE(b->Font()->Size, 8.25);
    QCOMPARE(b->Font()->Bold, false);
    QCOMPARE(b->Font()->Charset, 204);
    QCOMPARE(b->ButtonValue(), 1);
    QCOMPARE(Inside::ButtonState(*b), 1);
    QVERIFY(Inside::Actives(*b)->isHidden());
    // The caption has no "&", so loading it leaves the access key unset.
    QVERIFY(Inside::AccessKey(*b).isNull());
    QCOMPARE(b->Enabled(), true);
    QCOMPARE(b->ForeColor(), host::Color(0x80000012));
    for (const auto& p : allPictures(*b))
      QVERIFY(!p);

    // The face: the light grey all round, the caption in the middle, no frame.
    const QImage& face = Inside::surface(*b).image();
    QCOMPARE(face.size(), QSize(113, 21));
    for (int x = 0; x < face.width(); ++x) {
      QCOMPARE(pixel(*b, x, 0), 0x00E0E0E0);
      QCOMPARE(pixel(*b, x, 20), 0x00E0E0E0);
    }
    // The three bytes of this grey are equal, so it does not matter that inkBox expects red in the
    // high byte while the control's colours have it in the low one.
    const QRect ink = inkBox(face, 0xE0E0E0);
    QVERIFY(ink.width() > 60);
    QVERIFY(ink.width() < 113);
    // The middle of 113 x 21 is (56, 10) in whole pixels. Two pixels of slack allow for glyph
    // shapes that do not fill their measured box evenly.
    QVERIFY2(qAbs(ink.center().x() - 56) <= 2, qPrintable(QString::number(ink.center().x())));
    QVERIFY2(qAbs(ink.center().y() - 10) <= 2, qPrintable(QString::number(ink.center().y())));
  }

  // Sets each property to a value that is not its loading default, so that none is left out when
  // saving. The values then travel through a bag, a window definition and its JSON text into a
  // second button, which must match the first and save the same content again.
  void roundTripKeepsEveryProperty() {
    auto a = createdButton();
    auto picture = [](QRgb c) { return solidPicture(4, 3, c); };
    a->setAllowDefault(false);
    a->setAllowFocus(true);
    a->setButtonForm(1);
    a->setBackColor(0x00102030);
    a->setCaption(QStringLiteral("&Пуск && стоп"));
    a->setCaptionOffsetX(-2);
    a->setCaptionOffsetY(3);
    a->setEnabled(false);
    a->setForeColor(0x00405060);
    a->setFont(host::NewFont(QStringLiteral("DejaVu Sans"), 11.25, true, true, 204));
    a->setHighlightColor(0x00708090);
    a->setHighlightPicture(true);
    a->setMouseIcon(picture(0xFF112233));
    a->setMousePointer(99);
    a->setOLEDropMode(1);
    a->setPicture(picture(0xFF223344));
    a->setPictureDisabled(picture(0xFF334455));
    // An empty picture is different from none, so it has to be written and must come back as a
    // picture without an image.
    a->setPictureDown(host::LoadPicture(QString()));  // empty stays empty
    a->setPictureFocus(picture(0xFF445566));
    a->setPictureOffsetX(4);
    a->setPictureOffsetY(-5);
    a->setPictureOver(picture(0xFF556677));
    a->setRightToLeft(true);
    a->setSkinDisabled(picture(0xFF667788));
    a->setSkinDown(picture(0xFF778899));
    a->setSkinFocus(picture(0xFF8899AA));
    a->setSkinOver(host::LoadPicture(QString()));
    a->setSkinUp(picture(0xFF99AABB));
    a->setButtonStyle(1);
    a->setToolTipText(QStringLiteral("Подсказка"));
    a->setTransparentColor(-1);
    a->setButtonValue(0);
    a->setWhatsThisHelpID(42);

    host::PropertyBag saved;
    a->WriteProperties(saved);
    QCOMPARE(saved.names().size(), kPropertyOrder.size());  // nothing was a default
    host::WindowDefinition def;
    def.setBag(QStringLiteral("B"), saved);
    QString error;
    // Going through the text and not just the bag also covers how fonts, pictures and Cyrillic
    // strings are written to JSON and read back.
    const auto reread = host::WindowDefinition::fromJson(def.toJson(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    ButSam b;
    b.setAmbient(&m_ambient);
    b.resize(113, 24);
    b.ReadProperties(reread.bag(QStringLiteral("B")));

    QCOMPARE(b.AllowDefault(), false);
    QCOMPARE(b.AllowFocus(), true);
    QCOMPARE(b.ButtonForm(), 1);
    QCOMPARE(b.BackColor(), 0x00102030);
    QCOMPARE(b.Caption(), a->Caption());
    // The access key is not stored by itself. It is worked out again from the loaded caption,
    // whose single "&" stands before this letter while the "&&" is skipped.
    QCOMPARE(Inside::AccessKey(b), QChar(u'П'));
    QCOMPARE(b.CaptionOffsetX(), -2);
    QCOMPARE(b.CaptionOffsetY(), 3);
    QCOMPARE(b.Enabled(), false);
    QCOMPARE(b.ForeColor(), 0x00405060);
    // Compared by value, because loading builds a new font object. The pictures below are likewise
    // new objects with equal content.
    QCOMPARE(*b.Font(), *a->Font());
    QCOMPARE(b.HighlightColor(), 0x00708090);
    QCOMPARE(b.HighlightPicture(), true);
    QCOMPARE(b.MousePointer(), 99);
    QCOMPARE(b.OLEDropMode(), 1);
    QCOMPARE(b.PictureOffsetX(), 4);
    QCOMPARE(b.PictureOffsetY(), -5);
    QCOMPARE(b.RightToLeft(), true);
    QCOMPARE(b.ButtonStyle(), 1);
    QCOMPARE(b.ToolTipText(), QStringLiteral("Подсказка"));
    QCOMPARE(b.TransparentColor(), -1);
    QCOMPARE(b.ButtonValue(), 0);
    QCOMPARE(b.WhatsThisHelpID(), 42);
    const auto before = allPictures(*a);
    const auto after = allPictures(b);
    for (int i = 0; i < before.size(); ++i) {
      QVERIFY(after[i]);
      QCOMPARE(after[i]->hasImage(), before[i]->hasImage());
      // A picture may come back from the saved form in another pixel format, and QImage treats
      // images of different formats as unequal. Both are brought to RGB32 first. For an empty
      // picture both sides are null images, which are equal.
      QCOMPARE(after[i]->image().convertToFormat(QImage::Format_RGB32),
               before[i]->image().convertToFormat(QImage::Format_RGB32));
    }

    // Saved again, the second button writes the same definition.
    host::PropertyBag again;
    b.WriteProperties(again);
    // Comparing the JSON covers the properties together, including a difference the single checks
    // above would not notice.
    QCOMPARE(again.toJson(), saved.toJson());
  }

  void defaultsAreLeftOutOfTheBag() {
    auto b = createdButton();
    host::PropertyBag bag;
    b->WriteProperties(bag);
    // Only the eleven empty pictures differ from the loading defaults (none).
    QCOMPARE(bag.names().size(), 11);
    for (const QString& name : bag.names())
      QVERIFY2(name.startsWith("Picture") || name.startsWith("Skin") || name == "MouseIcon", qPrintable(name));
    // These are the loading defaults again. What counts is the value at the time of saving, not
    // whether the property was ever assigned, so the bag keeps the same names.
    b->setBackColor(0x00CCD9DE);
    b->setMousePointer(0);
    host::PropertyBag again;
    b->WriteProperties(again);
    QCOMPARE(again.names(), bag.names());
  }

  // --- Bad stored values ---

  void badValueStopsLoading_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("Long from text") << "ButtonForm" << QVariant("zwei") << "Type mismatch";
    // 1e12 is a number but lies beyond the 32-bit limit of 2147483647, so it counts as an overflow
    // and not as a type mismatch.
    QTest::newRow("colour out of Long range") << "BackColor" << QVariant(1e12) << "Overflow";
    QTest::newRow("String from a font") << "Caption" << host::FontValue(m_ambientFont) << "Type mismatch";
    QTest::newRow("Boolean from text") << "Enabled" << QVariant("vielleicht") << "Type mismatch";
    QTest::newRow("font from text") << "Font" << QVariant("Tahoma") << "Type mismatch";
    QTest::newRow("picture from a number") << "Picture" << QVariant(5) << "Type mismatch";
    // The pointer is kept in 32 bits but has to fit a 16-bit range, -32768 to 32767. This row lies
    // above it and the next one just a single step below.
    QTest::newRow("MousePointer past 16 bits") << "MousePointer" << QVariant(70000) << "Overflow";
    QTest::newRow("MousePointer below 16 bits") << "MousePointer" << QVariant(-32769) << "Overflow";
    // A null picture is still a picture value, so it must not be taken for 0 or for a missing
    // entry.
    QTest::newRow("ButtonValue from a picture") << "ButtonValue" << host::PictureValue(nullptr) << "Type mismatch";
  }

  // Puts one bad value between two good ones. The values read before it stay assigned, the error
  // leaves ReadProperties as an exception, and the rest of the list is not read.
  void badValueStopsLoading() {
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    host::PropertyBag bag;
    bag.WriteProperty(QStringLiteral("AllowFocus"), true, false);  // read before every bad one
    bag.WriteProperty(QStringLiteral("WhatsThisHelpID"), 7, 0);    // read after every bad one
    bag.WriteProperty(name, value);
    ButSam b;
    b.setAmbient(&m_ambient);
    b.resize(113, 21);
    QString error;
    try {
      b.ReadProperties(bag);
    } catch (const host::PropertyTypeError& e) {
      error = QString::fromStdString(e.what());
    }
    // If nothing was thrown, the text is still empty and this check fails, so a missing exception
    // is caught here as well.
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(b.AllowFocus(), true);    // kept
    // The bag holds 7, so a zero shows that loading stopped before this property and did not skip
    // just the bad one.
    QCOMPARE(b.WhatsThisHelpID(), 0);  // never reached: still zero
    // The button is still whole: it draws and saves.
    b.ClearHighlight();
    host::PropertyBag out;
    b.WriteProperties(out);
    QVERIFY(out.contains(QStringLiteral("AllowFocus")));
  }

  void mousePointerOutsideIntegerIsStoredThenFails() {
    auto b = createdButton();
    QSignalSpy changed(b.get(), &host::UserControl::propertyChanged);
    QVERIFY_THROWS_EXCEPTION(host::PropertyTypeError, b->setMousePointer(40000));
    // The value is stored before the range check throws, and the signal, which comes after the
    // check, is not sent. Code that catches the error therefore finds the new value in place
    // without having been told of it.
    QCOMPARE(b->MousePointer(), 40000);
    QCOMPARE(changed.count(), 0);
    b->setMousePointer(-32768);  // the Integer range itself is fine
    QCOMPARE(b->MousePointer(), -32768);
    QCOMPARE(changed.count(), 1);
  }

  // --- Assignments ---

  void assignmentRedrawsAsTheTableSays_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("redraws");
    // These assignments redraw the face at once. The list in the next loop stores the value
    // without a redraw. Together the two loops hold the 33 names of kPropertyOrder, one row each.
    for (const char* n :
         {"AllowDefault",   "AllowFocus",       "ButtonForm",       "BackColor",      "Caption",
          "CaptionOffsetX", "CaptionOffsetY",   "Enabled",          "ForeColor",      "Font",
          "HighlightColor", "HighlightPicture", "Picture",          "PictureOffsetX", "PictureOffsetY",
          "RightToLeft",    "SkinDisabled",     "SkinDown",         "SkinFocus",      "SkinOver",
          "SkinUp",         "ButtonStyle",      "TransparentColor", "ButtonValue"})
      QTest::newRow(n) << QString(n) << true;
    for (const char* n : {"MouseIcon", "MousePointer", "OLEDropMode", "PictureDisabled", "PictureDown",
                          "PictureFocus", "PictureOver", "ToolTipText", "WhatsThisHelpID"})
      QTest::newRow(n) << QString(n) << false;
  }

  void assignmentRedrawsAsTheTableSays() {
    QFETCH(QString, name);
    QFETCH(bool, redraws);
    auto b = createdButton();
    // The cache key of a QImage changes whenever its pixels are written, even with the same
    // colours. That catches a redraw whose result looks the same, as when Enabled is set to true
    // on an enabled button.
    const qint64 before = Inside::surface(*b).image().cacheKey();
    // Created after the button, so the signals of InitProperties are not counted and exactly one
    // is expected.
    QSignalSpy changed(b.get(), &host::UserControl::propertyChanged);
    host::PropertyBag bag;
    b->WriteProperties(bag);
    const auto pic = solidPicture(2, 2, 0xFF00FF00);
    // Assign each property a value of its type through its own setter.
    const QMap<QString, std::function<void()>> assign = {
        {"AllowDefault", [&] { b->setAllowDefault(false); }},
        {"AllowFocus", [&] { b->setAllowFocus(true); }},
        {"ButtonForm", [&] { b->setButtonForm(1); }},
        {"BackColor", [&] { b->setBackColor(0x123456); }},
        {"Caption", [&] { b->setCaption("x"); }},
        {"CaptionOffsetX", [&] { b->setCaptionOffsetX(1); }},
        {"CaptionOffsetY", [&] { b->setCaptionOffsetY(1); }},
        {"Enabled", [&] { b->setEnabled(true); }},
        {"ForeColor", [&] { b->setForeColor(0); }},
        {"Font", [&] { b->setFont(m_ambientFont); }},
        {"HighlightColor", [&] { b->setHighlightColor(0); }},
        {"HighlightPicture", [&] { b->setHighlightPicture(true); }},
        {"MouseIcon", [&] { b->setMouseIcon(pic); }},
        {"MousePointer", [&] { b->setMousePointer(11); }},
        {"OLEDropMode", [&] { b->setOLEDropMode(1); }},
        {"Picture", [&] { b->setPicture(pic); }},
        {"PictureDisabled", [&] { b->setPictureDisabled(pic); }},
        {"PictureDown", [&] { b->setPictureDown(pic); }},
        {"PictureFocus", [&] { b->setPictureFocus(pic); }},
        {"PictureOffsetX", [&] { b->setPictureOffsetX(1); }},
        {"PictureOffsetY", [&] { b->setPictureOffsetY(1); }},
        {"PictureOver", [&] { b->setPictureOver(pic); }},
        {"RightToLeft", [&] { b->setRightToLeft(true); }},
        {"SkinDisabled", [&] { b->setSkinDisabled(pic); }},
        {"SkinDown", [&] { b->setSkinDown(pic); }},
        {"SkinFocus", [&] { b->setSkinFocus(pic); }},
        {"SkinOver", [&] { b->setSkinOver(pic); }},
        {"SkinUp", [&] { b->setSkinUp(pic); }},
        {"ButtonStyle", [&] { b->setButtonStyle(1); }},
        {"ToolTipText", [&] { b->setToolTipText("tip"); }},
        {"TransparentColor", [&] { b->setTransparentColor(0); }},
        {"ButtonValue", [&] { b->setButtonValue(1); }},
        {"WhatsThisHelpID", [&] { b->setWhatsThisHelpID(3); }},
    };
    // Looking up a missing name would give an empty function, and calling that throws. This check
    // reports a name without a setter as a plain failure.
    QVERIFY(assign.contains(name));
    assign[name]();
    QCOMPARE(Inside::surface(*b).image().cacheKey() != before, redraws);
    // One signal per assignment, also where the new value equals the old one, as for Enabled, Font
    // and ButtonValue in this table.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), name);
  }

  void newStatePictureShowsAtTheNextRedraw() {
    auto b = createdButton(QSize(80, 30));
    // The state is set first, while PictureOver is still empty. Assigning the picture stores it
    // without drawing, so the old face remains until something else redraws the button.
    b->setButtonValue(2);  // Over
    b->setPictureOver(solidPicture(8, 8, 0xFF00FF00));
    QCOMPARE(pixel(*b, 8, 13), b->BackColor());  // not yet
    b->ClearHighlight();
    // The picture is 8 high in a face 30 high, so its top is 15 - 4 = 11. With its left edge at 6
    // it covers (8, 13).
    QCOMPARE(pixel(*b, 8, 13), 0x0000FF00);
  }

  void propertyChangedComesLast_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("frame");
    QTest::newRow("ButtonValue 0: drawn Down, frame shown") << "ButtonValue" << 0 << true;
    QTest::newRow("Enabled: drawn Up") << "Enabled" << 1 << false;
  }

  // A handler of PropertyChanged runs inside the assignment and already
  // sees everything the assignment does.
  void propertyChangedComesLast() {
    QFETCH(QString, name);
    QFETCH(int, state);
    QFETCH(bool, frame);
    auto b = createdButton();
    // Over is neither of the expected states and has no frame, so what the handler sees must come
    // from the assignment under test. The handler is connected afterwards and does not see this
    // one.
    b->setButtonValue(2);
    // -1 is not an expected state, so a handler that was not called shows up as a failure.
    qint32 seenState = -1;
    bool seenFrame = false;
    connect(b.get(), &host::UserControl::propertyChanged, this, [&](const QString&) {
      seenState = Inside::ButtonState(*b);
      seenFrame = !Inside::Actives(*b)->isHidden();
    });
    if (name == "ButtonValue")
      b->setButtonValue(0);
    else
      b->setEnabled(true);
    QCOMPARE(seenState, state);
    QCOMPARE(seenFrame, frame);
  }

  void enabledTrueRedrawsUp() {
    auto b = createdButton();
    b->setButtonValue(2);
    QCOMPARE(Inside::ButtonState(*b), 2);
    // Assigning true redraws in the Up state even though the button was enabled already, so the
    // Over look is lost.
    b->setEnabled(true);
    QCOMPARE(Inside::ButtonState(*b), 1);
  }

  void disablingKeepsTheState() {
    auto b = createdButton();
    b->setButtonValue(2);
    b->setEnabled(false);
    // Unlike enabling, disabling leaves the plain face's state number alone: it stays at 2 and
    // does not become 3.
    QCOMPARE(Inside::ButtonState(*b), 2);
    QVERIFY(!b->isEnabled());  // the host delivers no input to it
  }

  // The stored value becomes the state as it is. The frame shows for 0 and is hidden for the other
  // values listed, including 3, which gives the disabled look without disabling the button.
  void buttonValueSetsStateAndFrame_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("frame");
    QTest::newRow("0: Down, frame shown") << 0 << 0 << true;
    QTest::newRow("1: Up, frame hidden") << 1 << 1 << false;
    QTest::newRow("2: Over look, frame hidden after") << 2 << 2 << false;
    QTest::newRow("3: Disabled look on an enabled button") << 3 << 3 << false;
  }

  void buttonValueSetsStateAndFrame() {
    QFETCH(int, value);
    QFETCH(int, state);
    QFETCH(bool, frame);
    auto b = createdButton();
    b->setButtonValue(value);
    QCOMPARE(Inside::ButtonState(*b), state);
    QCOMPARE(!Inside::Actives(*b)->isHidden(), frame);
    // Going back to Up from each row checks that a frame shown for 0 is also taken away again.
    b->setButtonValue(1);
    QCOMPARE(Inside::ButtonState(*b), 1);
    QVERIFY(Inside::Actives(*b)->isHidden());
  }

  void fontAndPictureReadBackTheSameObject() {
    auto b = createdButton();
    const auto font = host::NewFont(QStringLiteral("Tahoma"), 9, true);
    const auto pic = solidPicture(3, 3, 0xFF010203);
    b->setFont(font);
    b->setSkinOver(pic);
    QCOMPARE(b->Font().get(), font.get());
    QCOMPARE(b->SkinOver().get(), pic.get());
    // The face measures with the shared object as it is now.
    QCOMPARE(Inside::surface(*b).Font().get(), font.get());
  }

  // The key depends on the caption before it as well: a caption without a single "&" leaves the
  // old key in place. The order of the three assignments therefore matters.
  void accessKeyFollowsTheAmpersandRule() {
    auto b = createdButton();
    b->setCaption(QStringLiteral("&Пуск"));
    QCOMPARE(Inside::AccessKey(*b), QChar(u'П'));
    b->setCaption(QStringLiteral("A&&B"));  // no single "&": the key stays
    QCOMPARE(Inside::AccessKey(*b), QChar(u'П'));
    b->setCaption(QStringLiteral("Send&"));  // trailing "&" clears it
    QVERIFY(Inside::AccessKey(*b).isNull());
    QCOMPARE(b->Caption(), QStringLiteral("Send&"));  // stored unchanged
  }

  void handlesAreStableAndDistinct() {
    ButSam a, b;
    QVERIFY(a.HWND() != 0);
    QVERIFY(a.hDC() != 0);
    QVERIFY(a.HWND() != a.hDC());
    QVERIFY(a.HWND() != b.HWND());
    QVERIFY(a.hDC() != b.hDC());
    const qint32 hwnd = a.HWND();
    // The handle must outlive changes that rebuild the face, since a caller may have kept the
    // number.
    a.resize(30, 30);
    a.setCaption("x");
    QCOMPARE(a.HWND(), hwnd);
  }

  // --- The face ---

  void drawHighlightTwiceLeavesTheFace() {
    const auto b = sendButton();
    // A deep copy is needed because surface returns the live image and DrawHighlight changes it in
    // place.
    const QImage before = Inside::surface(*b).image().copy();
    b->DrawHighlight();
    const QImage framed = Inside::surface(*b).image().copy();
    QVERIFY(framed != before);
    // The frame inverts every other pixel, so one of two neighbours in the top row must have
    // changed. Testing both keeps the check independent of which one the pattern starts on.
    QVERIFY(pixel(*b, 0, 0) != 0x00E0E0E0 || pixel(*b, 1, 0) != 0x00E0E0E0);
    // The second call inverts the same pixels back. Calls to DrawHighlight must therefore come in
    // pairs, or be ended by a redraw as below.
    b->DrawHighlight();
    QCOMPARE(Inside::surface(*b).image(), before);
    b->DrawHighlight();
    b->ClearHighlight();  // a redraw removes it as well
    QCOMPARE(Inside::surface(*b).image(), before);
  }

  void pictureIsPlacedByTheForm_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("value");  // the state asked for through ButtonValue
    QTest::addColumn<QPoint>("corner");
    // A picture 20 high in a face 21 high: 10 - 10 = 0.
    QTest::newRow("plain face clamps to 6") << 0 << 1 << QPoint(6, 6);
    QTest::newRow("skin rules without SkinUp") << 2 << 1 << QPoint(0, 0);
    QTest::newRow("plain face pressed") << 0 << 0 << QPoint(7, 7);
    QTest::newRow("skin rules pressed") << 2 << 0 << QPoint(1, 1);
  }

  void pictureIsPlacedByTheForm() {
    QFETCH(int, form);
    QFETCH(int, value);
    QFETCH(QPoint, corner);
    ButSam b;
    b.setAmbient(&m_ambient);
    b.resize(60, 21);
    host::PropertyBag bag;  // loaded: SkinUp is none, so the plain face draws
    bag.WriteProperty(QStringLiteral("ButtonForm"), form, 0);
    bag.WriteProperty(QStringLiteral("Picture"), host::PictureValue(solidPicture(5, 20, 0xFF00FF00)));
    // The pressed rows draw PictureDown, so it gets the same image and the pixel checks hold for
    // both states.
    bag.WriteProperty(QStringLiteral("PictureDown"), host::PictureValue(solidPicture(5, 20, 0xFF00FF00)));
    bag.WriteProperty(QStringLiteral("ButtonValue"), value, 1);
    b.ReadProperties(bag);
    // ButtonForm 2 alone does not make the face transparent. SkinUp is null after this loading, so
    // the plain face draws while the picture is placed by the skin rules.
    QCOMPARE(Inside::surface(b).backStyle(), butsam::BackStyle::Opaque);
    QCOMPARE(QPoint(Inside::imgPicture(b).Left, Inside::imgPicture(b).Top), corner);
    QCOMPARE(pixel(b, corner.x(), corner.y()), 0x0000FF00);
    // 12 rows down is still inside the face from the lowest corner, 7 + 12 = 19 of 21, although
    // the picture's own 20 rows would run past the bottom edge there.
    QCOMPARE(pixel(b, corner.x() + 4, corner.y() + 12), 0x0000FF00);
    QCOMPARE(pixel(b, corner.x() + 5, corner.y()), b.BackColor());
    // At x = 0 there is no column to the left, and reading it would give CLR_INVALID instead of
    // the back colour.
    if (corner.x() > 0)
      QCOMPARE(pixel(b, corner.x() - 1, corner.y() + 1), b.BackColor());
  }

  void keyColourIsLeftOut_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("cornerShown");
    QTest::addColumn<bool>("centreShown");
    // The picture: red, its centre blue (the default key colour), its
    // corner pixel (0, 0) green.
    QTest::newRow("default key: blue left out") << 0x00FF0000 << true << false;
    // -1 is not a colour here but asks for the colour of the picture's own pixel (1, 1). That
    // pixel is red, so the red ground disappears while the green corner and the blue centre stay.
    QTest::newRow("-1 keys on pixel (1, 1): red left out") << -1 << true << true;
    QTest::newRow("a key no pixel has: all drawn") << 0x00123456 << true << true;
  }

  void keyColourIsLeftOut() {
    QFETCH(int, key);
    QFETCH(bool, cornerShown);
    QFETCH(bool, centreShown);
    // Three colours at known places: red ground, blue in columns and rows 3 to 5, green at (0, 0).
    // The checks below read one pixel of each.
    QImage image = solidImage(9, 9, qRgb(255, 0, 0));
    for (int y = 3; y < 6; ++y)
      for (int x = 3; x < 6; ++x)
        image.setPixel(x, y, qRgb(0, 0, 255));
    image.setPixel(0, 0, qRgb(0, 255, 0));
    auto b = createdButton(QSize(60, 21));
    b->setTransparentColor(key);
    b->setPicture(host::PictureFromImage(image));
    const QPoint at(Inside::imgPicture(*b).Left, Inside::imgPicture(*b).Top);
    // The top is 10 - 4 = 6 for a 9 high picture in a face 21 high, so the place is the same for
    // the three keys and the pixels can be addressed from it.
    QCOMPARE(at, QPoint(6, 6));
    QCOMPARE(pixel(*b, at.x(), at.y()) == 0x0000FF00, cornerShown);
    QCOMPARE(pixel(*b, at.x() + 4, at.y() + 4) == 0x00FF0000, centreShown);
    const bool redShown = key != -1;
    QCOMPARE(pixel(*b, at.x() + 1, at.y() + 1) == 0x000000FF, redShown);
    // A pixel that is left out shows the back colour beneath it, not black or the key colour.
    if (!redShown)
      QCOMPARE(pixel(*b, at.x() + 1, at.y() + 1), b->BackColor());
  }

  // With HighlightPicture on, the Over and Down states paint the picture's shape in
  // HighlightColor, and the Up state draws the picture unchanged.
  void highlightedPictureShowsItsSilhouette_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("silhouette");
    QTest::newRow("Over") << 2 << true;
    QTest::newRow("Down") << 0 << true;
    QTest::newRow("Up: the picture itself") << 1 << false;
  }

  void highlightedPictureShowsItsSilhouette() {
    QFETCH(int, value);
    QFETCH(bool, silhouette);
    // White ground with a black 6 x 6 square, larger than the scratch
    // surfaces' design size would allow in width.
    QImage image = solidImage(40, 12, qRgb(255, 255, 255));
    for (int y = 3; y < 9; ++y)
      for (int x = 30; x < 36; ++x)
        image.setPixel(x, y, qRgb(0, 0, 0));
    auto b = createdButton(QSize(80, 24));
    b->setHighlightColor(0x000000FF);  // red
    b->setPicture(host::PictureFromImage(image));
    // Down and Over have pictures of their own, so they get the same image and the rows differ in
    // the state alone.
    b->setPictureDown(host::PictureFromImage(image));
    b->setPictureOver(host::PictureFromImage(image));
    b->setHighlightPicture(true);
    b->setButtonValue(value);
    const QPoint at(Inside::imgPicture(*b).Left, Inside::imgPicture(*b).Top);
    // Offset (32, 5) lies in the black square, which spans columns 30 to 35 and rows 3 to 8.
    // Offset (2, 1) lies on the white ground.
    const host::Color square = pixel(*b, at.x() + 32, at.y() + 5);
    const host::Color ground = pixel(*b, at.x() + 2, at.y() + 1);
    if (silhouette) {
      QCOMPARE(square, 0x000000FF);
      QCOMPARE(ground, b->BackColor());  // the colour of pixel (0, 0) is left out
    } else {
      QCOMPARE(square, 0x00000000);
      QCOMPARE(ground, 0x00FFFFFF);
    }
  }

  void skinGivesSizeAndOutline() {
    // 18 x 9 pixels is 476 x 238 HiMetric: 270.5 x 135.2 twips, 18 x 9 pixels.
    QImage image = solidImage(18, 9, qRgb(10, 200, 30));
    // Column 0 gets the key colour, so the outline taken from the skin must leave it out: points
    // there are neither shown nor clickable.
    for (int y = 0; y < 9; ++y)
      image.setPixel(0, y, qRgb(0, 0, 255));  // the TransparentColor
    auto b = createdButton(QSize(113, 24));
    b->setSkinUp(host::PictureFromImage(image));
    b->setButtonForm(2);
    // The button takes the size of the skin image and drops the 113 x 24 it was given.
    QCOMPARE(b->size(), QSize(18, 9));
    QCOMPARE(Inside::surface(*b).backStyle(), butsam::BackStyle::Transparent);
    QVERIFY(!b->mask().contains(QPoint(0, 4)));
    QVERIFY(b->mask().contains(QPoint(1, 4)));
    // (17, 8) is the last pixel of the image, so the outline reaches the far corner and is not cut
    // one short.
    QVERIFY(b->mask().contains(QPoint(17, 8)));
    QCOMPARE(pixel(*b, 5, 5), 0x001EC80A);
    QVERIFY(Inside::Actives(*b)->isHidden());  // the skin face leaves the frame alone
  }

  void skinPerState_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("focusLook");
    QTest::addColumn<QRgb>("shown");
    QTest::addColumn<int>("state");
    QTest::newRow("Up") << 1 << true << false << qRgb(1, 1, 1) << 1;
    QTest::newRow("Down") << 0 << true << false << qRgb(2, 2, 2) << 0;
    QTest::newRow("Over") << 2 << true << false << qRgb(3, 3, 3) << 2;
    // Being disabled overrides the value asked for: 2 is assigned, SkinDisabled is drawn, and the
    // state becomes 3.
    QTest::newRow("disabled whatever is asked") << 2 << false << false << qRgb(4, 4, 4) << 3;
    QTest::newRow("Up with the focus look: SkinFocus, state stays Up") << 1 << true << true << qRgb(5, 5, 5) << 1;
    QTest::newRow("Over with the focus look: SkinOver") << 2 << true << true << qRgb(3, 3, 3) << 2;
    // A state without a skin of its own falls back to SkinUp but keeps its number. The focus look
    // replaces the Up skin and does not touch Over, as the two rows above show.
    QTest::newRow("state 7: SkinUp") << 7 << true << false << qRgb(1, 1, 1) << 7;
  }

  void skinPerState() {
    QFETCH(int, value);
    QFETCH(bool, enabled);
    QFETCH(bool, focusLook);
    QFETCH(QRgb, shown);
    QFETCH(int, state);
    auto b = createdButton();
    b->setSkinUp(solidPicture(30, 15, qRgb(1, 1, 1)));
    b->setSkinDown(solidPicture(30, 15, qRgb(2, 2, 2)));
    b->setSkinOver(solidPicture(30, 15, qRgb(3, 3, 3)));
    b->setSkinDisabled(solidPicture(30, 15, qRgb(4, 4, 4)));
    b->setSkinFocus(solidPicture(30, 15, qRgb(5, 5, 5)));
    b->setButtonForm(2);
    // The ambient value has to change before the last assignments, since it is the redraw they
    // cause that picks the skin. Each skin has its own grey, so one pixel tells which was used.
    m_ambient.setDisplayAsDefault(focusLook);  // the focus look without the focus
    b->setEnabled(enabled);
    b->setButtonValue(value);
    QCOMPARE(pixel(*b, 2, 2), host::FromRgb(shown));
    QCOMPARE(Inside::ButtonState(*b), state);
  }

  void skinWithoutImageKeepsSizeAndShowsNothing() {
    auto b = createdButton(QSize(70, 22));
    b->setSkinUp(solidPicture(30, 15, qRgb(1, 1, 1)));
    b->setButtonForm(2);
    QCOMPARE(b->size(), QSize(30, 15));
    b->setSkinOver(host::LoadPicture(QString()));  // set, but no image
    b->setButtonValue(2);
    // There is no image to take a size from, so the size of the last skin stays.
    QCOMPARE(b->size(), QSize(30, 15));
    QVERIFY(!visibleAt(*b, QPoint(5, 5)));  // nothing of it is visible
    // The mask has to be built again from SkinUp. A mask left over from the empty skin would keep
    // the button invisible.
    b->setButtonValue(1);
    QVERIFY(visibleAt(*b, QPoint(5, 5)));
  }

  void pictureWithoutImageIsNotDrawn() {
    auto b = createdButton(QSize(113, 24));
    b->setCaption(QStringLiteral("Пуск"));
    // The caption's ink with no image present serves as the reference. Reserving room for an empty
    // picture would shift it.
    const QRect plain = inkBox(Inside::surface(*b).image(), host::ToRgb(b->BackColor()));
    b->setPicture(host::LoadPicture(QString()));
    QVERIFY(!Inside::imgPicture(*b).hasImage());
    // The caption stays centred as if there were no picture.
    QCOMPARE(inkBox(Inside::surface(*b).image(), host::ToRgb(b->BackColor())), plain);
  }

  void captionMovesWhenPressed_data() {
    QTest::addColumn<bool>("pictureSet");
    QTest::addColumn<QPoint>("shift");
    // Whether Picture is null decides the sideways step of a pressed caption, even though an empty
    // picture draws nothing itself.
    QTest::newRow("Picture not set: 1 right, 1 down") << false << QPoint(1, 1);
    QTest::newRow("empty Picture set: only 1 down") << true << QPoint(0, 1);
  }

  void captionMovesWhenPressed() {
    QFETCH(bool, pictureSet);
    QFETCH(QPoint, shift);
    ButSam b;
    b.setAmbient(&m_ambient);
    b.resize(113, 24);
    // Loading is used because a picture missing from the bag stays null. A created button would
    // have an empty one from the start, and the first row could not be tested.
    host::PropertyBag bag;
    bag.WriteProperty(QStringLiteral("Caption"), QStringLiteral("Пуск"));
    bag.WriteProperty(QStringLiteral("HighlightColor"), 0);  // same ink in both states
    if (pictureSet)
      bag.WriteProperty(QStringLiteral("Picture"), host::PictureValue(host::LoadPicture(QString())));
    b.ReadProperties(bag);
    const QRgb back = host::ToRgb(b.BackColor());
    const QRect up = inkBox(Inside::surface(b).image(), back);
    QVERIFY(!up.isEmpty());
    b.setButtonValue(0);
    const QRect down = inkBox(Inside::surface(b).image(), back);
    QCOMPARE(down.topLeft() - up.topLeft(), shift);
    // The same size shows that the caption was moved as a whole and not clipped or drawn twice.
    QCOMPARE(down.size(), up.size());
  }

  void captionColourFollowsTheState_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("colour");
    QTest::newRow("Up: ForeColor") << 1 << 0x000000FF;
    QTest::newRow("Over: HighlightColor") << 2 << 0x0000FF00;
    QTest::newRow("Down: HighlightColor") << 0 << 0x0000FF00;
    QTest::newRow("state 9: ForeColor") << 9 << 0x000000FF;
  }

  void captionColourFollowsTheState() {
    QFETCH(int, value);
    QFETCH(int, colour);
    auto b = createdButton(QSize(60, 24));
    // Large bold letters have strokes wide enough to contain pixels in the pure text colour. With
    // a small font most of the ink could be edge pixels blended with the background.
    b->setFont(host::NewFont(QStringLiteral("DejaVu Sans"), 14, true));
    b->setForeColor(0x000000FF);
    b->setHighlightColor(0x0000FF00);
    b->setCaption(QStringLiteral("ШШ"));
    b->setButtonValue(value);
    const QImage& face = Inside::surface(*b).image();
    int count = 0;
    // Adds one per pixel that matches exactly, so the blended edges are not counted and a caption
    // in the other colour scores nothing.
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x)
        count += host::FromRgb(face.pixel(x, y)) == colour;
    QVERIFY2(count > 20, qPrintable(QString::number(count)));
  }

  void disabledFaceIsEmbossedAndShowsPictureDisabled() {
    auto b = createdButton(QSize(113, 24));
    b->setCaption(QStringLiteral("Пуск"));
    b->setPicture(solidPicture(8, 8, qRgb(0, 255, 0)));
    b->setPictureDisabled(solidPicture(8, 8, qRgb(128, 0, 128)));
    b->setEnabled(false);
    // The picture starts at x = 6 and y = 12 - 4 = 8, so (7, 9) lies just inside it and shows
    // which of the two pictures was drawn.
    QCOMPARE(pixel(*b, 7, 9), host::FromRgb(qRgb(128, 0, 128)));
    const QImage& face = Inside::surface(*b).image();
    bool white = false;
    // The search starts at column 20, past the picture in columns 6 to 13, so a white pixel can
    // only come from the caption.
    for (int y = 0; y < face.height() && !white; ++y)
      for (int x = 20; x < face.width() && !white; ++x)
        white = (face.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    QVERIFY(white);  // the light copy of the embossed caption
  }

  void focusFrameFollowsTheState_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("userMode");
    QTest::addColumn<bool>("frame");
    QTest::newRow("Over") << 2 << true << true;
    QTest::newRow("Down") << 0 << true << true;
    QTest::newRow("Up: never") << 1 << true << false;
    // Outside user mode the frame is left out although the button still counts as focused, as the
    // HasFocus check in the test confirms for this row too.
    QTest::newRow("designer: never") << 2 << false << false;
  }

  void focusFrameFollowsTheState() {
    QFETCH(int, value);
    QFETCH(bool, userMode);
    QFETCH(bool, frame);
    auto b = createdButton(QSize(40, 30));
    b->setAllowFocus(true);
    m_ambient.setUserMode(userMode);
    // The button counts as focused through this ambient value, so the test needs no real window
    // focus, which an unshown widget could not receive.
    m_ambient.setDisplayAsDefault(true);
    QVERIFY(Inside::HasFocus(*b));
    b->setButtonValue(value);
    // Count inverted pixels on the frame's top row, y = 4, x 4 to 35.
    int inverted = 0;
    // The top side covers 32 pixels, columns 4 to 40 - 4 - 1 = 35. Inverting every other one gives
    // 16, well above the limit of 8, while a face without a frame gives 0.
    for (int x = 4; x < 36; ++x)
      inverted += pixel(*b, x, 4) != b->BackColor();
    QCOMPARE(inverted > 8, frame);
    QCOMPARE(pixel(*b, 3, 4), b->BackColor());
  }

  void stateOutsideTheRangeDrawsPlainly_data() {
    QTest::addColumn<int>("value");
    QTest::newRow("7") << 7;
    QTest::newRow("-3") << -3;
    // The most negative value has no positive counterpart in 32 bits, so code that negates the
    // state or uses it as an index would go wrong here first.
    QTest::newRow("most negative") << int(std::numeric_limits<qint32>::min());
  }

  void stateOutsideTheRangeDrawsPlainly() {
    QFETCH(int, value);
    auto b = createdButton(QSize(60, 24));
    b->setPicture(solidPicture(8, 8, qRgb(0, 255, 0)));
    // PictureOver is red and Picture green, so the pixel below shows which one an unknown state
    // falls back to.
    b->setPictureOver(solidPicture(8, 8, qRgb(255, 0, 0)));
    b->setButtonValue(value);
    QCOMPARE(Inside::ButtonState(*b), value);
    QCOMPARE(pixel(*b, 7, 9), 0x0000FF00);  // Picture, the Up picture
    QCOMPARE(QPoint(Inside::imgPicture(*b).Left, Inside::imgPicture(*b).Top), QPoint(6, 8));
  }

  void captionWiderThanTheControlIsClipped() {
    auto b = createdButton(QSize(30, 24));
    b->setCaption(QStringLiteral("Отправить Данные сейчас же"));
    const QRect ink = inkBox(Inside::surface(*b).image(), host::ToRgb(b->BackColor()));
    // The caption is centred and wider than the face, so it runs over on both sides and its ink
    // reaches the first and the last column.
    QCOMPARE(ink.left(), 0);
    QCOMPARE(ink.right(), 29);
  }

  // Offsets are stored unchecked: the far ends of their range put the
  // caption or the picture far off the face, where nothing of it shows,
  // and the arithmetic that places them must not overflow on the way.
  void farOffOffsetsDrawNothing_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("state");
    const int most = std::numeric_limits<qint32>::max();
    const int least = std::numeric_limits<qint32>::min();
    for (const char* name : {"CaptionOffsetX", "CaptionOffsetY", "PictureOffsetX", "PictureOffsetY"}) {
      // The largest value goes with Down because the pressed look adds one more pixel: 2147483647
      // + 1 no longer fits in 32 bits. The smallest goes with Up, where no such step brings it
      // back toward the range.
      QTest::addRow("%s largest, Down", name) << QString::fromLatin1(name) << most << 0;
      QTest::addRow("%s smallest, Up", name) << QString::fromLatin1(name) << least << 1;
    }
  }

  void farOffOffsetsDrawNothing() {
    QFETCH(QString, property);
    QFETCH(int, value);
    QFETCH(int, state);
    auto b = createdButton(QSize(113, 24));
    const QRgb back = host::ToRgb(b->BackColor());
    if (property.startsWith(QLatin1String("Caption")))
      b->setCaption(QStringLiteral("&Отправить Данные"));  // underlined too
    else
      b->setPicture(solidPicture(16, 16, qRgb(0, 160, 0)));
    b->setPictureDown(b->Picture());  // drawn pressed too, not the empty one
    if (property == QLatin1String("CaptionOffsetX"))
      b->setCaptionOffsetX(value);
    if (property == QLatin1String("CaptionOffsetY"))
      b->setCaptionOffsetY(value);
    if (property == QLatin1String("PictureOffsetX"))
      b->setPictureOffsetX(value);
    if (property == QLatin1String("PictureOffsetY"))
      b->setPictureOffsetY(value);
    // Draws directly in the wanted state and leaves ButtonValue as it is, so the offset set above
    // is the last thing to affect the face.
    Inside::RedrawButton(*b, state);
    QCOMPARE(inkBox(Inside::surface(*b).image(), back), QRect());
    if (property == QLatin1String("PictureOffsetX")) {
      // The caption is centred right of where the picture went: off the face too.
      b->setCaption(QStringLiteral("Пуск"));
      Inside::RedrawButton(*b, state);
      QCOMPARE(inkBox(Inside::surface(*b).image(), back), QRect());
    }
  }

  // A face without area must pass through the same drawing steps as others: caption, picture,
  // silhouette, highlight and redraw.
  void zeroAndNegativeSizesDrawNothing_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("0 x 0") << QSize(0, 0);
    QTest::newRow("0 wide") << QSize(0, 20);
    QTest::newRow("negative") << QSize(-5, -7);
  }

  void zeroAndNegativeSizesDrawNothing() {
    QFETCH(QSize, size);
    auto b = createdButton(size);
    b->setCaption(QStringLiteral("Пуск"));
    b->setPicture(solidPicture(8, 8, qRgb(0, 255, 0)));
    // The silhouette is drawn by way of scratch surfaces, so switching it on takes the empty size
    // through that path as well.
    b->setHighlightPicture(true);
    b->setButtonValue(2);
    b->DrawHighlight();
    b->ClearHighlight();
    QVERIFY(Inside::surface(*b).image().isNull());
    // The state is still updated, so the button has the right look once it is given a real size.
    QCOMPARE(Inside::ButtonState(*b), 2);
  }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(tst_ButSam)
#include "tst_butsam.moc"
