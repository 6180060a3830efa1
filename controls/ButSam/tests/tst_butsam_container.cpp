// The skinned button inside a container, as a window holds it: enabled and
// disabled from outside its own property, and loaded while still hidden.
#include <QTest>
#include <memory>

#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/ButSamInside.h"
#include "host/gui/PropertyBag.h"
#include "host/widgets/Shape.h"
#include "host/gui/WindowDefinition.h"

using butsam::Inside;

namespace {

// The back colour 14737632 is 0x00E0E0E0, a light grey. No ButtonValue is given here, and the
// button is expected to start in state 1.
const char kCaptionOnly[] = R"({"b": {"BackColor": 14737632, "Caption": "Отправить Данные"}})";

// A bad definition ends the run through qFatal, because QVERIFY returns without a value and cannot
// be used in a function that returns one.
host::PropertyBag bagFrom(const QByteArray& json) {
  QString error;
  const auto def = host::WindowDefinition::fromJson(json, &error);
  if (!error.isEmpty())
    qFatal("%s", qPrintable(error));
  return def.bag(QStringLiteral("b"));
}

}  // namespace

class tst_ButSamContainer : public QObject {
  Q_OBJECT

  host::AmbientProperties m_ambient;

  // The window owns the box and the box owns the button, as Qt parents, so both raw pointers are
  // valid just as long as the window. Returning a Placed by value moves the unique_ptr and leaves
  // the widgets where they are.
  struct Placed {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* box = nullptr;
    ButSam* button = nullptr;
  };

  // A window with a box holding a loaded button, 113 x 21 as the main window has it.
  Placed placed(const QByteArray& json = kCaptionOnly) {
    Placed p;
    p.window->resize(200, 80);
    p.box = new QWidget(p.window.get());
    p.box->setGeometry(5, 5, 150, 60);
    p.button = new ButSam(p.box);
    p.button->setAmbient(&m_ambient);
    // The window is still hidden, so Qt holds this resize back and delivers it on the first show,
    // after the properties have been read.
    p.button->setGeometry(10, 10, 113, 21);
    p.button->ReadProperties(bagFrom(json));
    return p;
  }

  // The face that the button's own Enabled property gives.
  QImage referenceFace(bool enabled) {
    // The face comes from a second window of its own, so making it leaves the button under test
    // untouched.
    Placed p = placed();
    p.window->show();
    p.button->setEnabled(enabled);
    return Inside::surface(*p.button).image();
  }

 private slots:
  void init() {
    // One ambient object serves every test and outlives the buttons that point to it, so it is set
    // afresh before each test.
    m_ambient.setUserMode(true);
    m_ambient.setFont(host::NewFont(QStringLiteral("Tahoma"), 8.25, false, false, 204));
  }

  void enabledFollowsTheWidget_data() {
    QTest::addColumn<bool>("throughContainer");
    QTest::newRow("container disabled") << true;
    QTest::newRow("QWidget::setEnabled on the button") << false;
  }

  void enabledFollowsTheWidget() {
    QFETCH(bool, throughContainer);
    Placed p = placed();
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    const QImage up = referenceFace(true);
    const QImage disabled = referenceFace(false);
    // If both faces were equal, the image comparisons below would pass without proving anything.
    QVERIFY(up != disabled);
    QCOMPARE(Inside::surface(*p.button).image(), up);

    QWidget* target = throughContainer ? p.box : static_cast<QWidget*>(p.button);
    target->setEnabled(false);
    QVERIFY(!p.button->isEnabled());
    QCOMPARE(p.button->Enabled(), false);
    QCOMPARE(Inside::surface(*p.button).image(), disabled);

    target->setEnabled(true);
    QCOMPARE(p.button->Enabled(), true);
    // Enabling again must bring back state 1 and its face, not just the property.
    QCOMPARE(Inside::ButtonState(*p.button), 1);
    QCOMPARE(Inside::surface(*p.button).image(), up);
  }

  void ownPropertyTrueInADisabledContainerStaysDisabled() {
    Placed p = placed();
    p.window->show();
    p.box->setEnabled(false);
    // Asking for true cannot override the disabled box, but once the box is enabled the button
    // reads as enabled too.
    p.button->setEnabled(true);
    QCOMPARE(p.button->Enabled(), false);
    p.box->setEnabled(true);
    QCOMPARE(p.button->Enabled(), true);
  }

  void loadedWhileHiddenKeepsItsState_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("activesShown");
    QTest::newRow("0 Down, frame shown") << 0 << true;
    QTest::newRow("1 Up") << 1 << false;
    QTest::newRow("2 Over") << 2 << false;
    QTest::newRow("3 Disabled look") << 3 << false;
    QTest::newRow("4 Focus") << 4 << false;
  }

  void loadedWhileHiddenKeepsItsState() {
    QFETCH(int, value);
    QFETCH(bool, activesShown);
    // For value 2 the text ends in "ButtonValue": 2}}, closing both the button's object and the
    // outer one.
    const QByteArray json =
        QByteArray(R"({"b": {"BackColor": 14737632, "Caption": "Отправить Данные", "ButtonValue": )") +
        QByteArray::number(value) + "}}";
    Placed p = placed(json);
    QCOMPARE(Inside::ButtonState(*p.button), value);
    // Looked at before the window takes focus: a focus change redraws too.
    p.window->show();
    // The held-back resize did come, and redrew the face at the real size.
    QCOMPARE(Inside::surface(*p.button).image().size(), QSize(113, 21));
    QCOMPARE(Inside::ButtonState(*p.button), value);
    // isVisible is true only when the parents are shown as well, so this check has to follow the
    // show.
    QCOMPARE(Inside::Actives(*p.button)->isVisible(), activesShown);
    QCOMPARE(Inside::Actives(*p.button)->geometry(), QRect(0, 0, 113, 21));
  }

  void resizeWhileShownStillRedrawsUp() {
    Placed p = placed(R"({"b": {"Caption": "x", "ButtonValue": 2}})");
    p.window->show();
    // By now the held-back first resize has come, so the one below is a real resize of a shown
    // button: state 2 falls back to 1.
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    QCOMPARE(Inside::ButtonState(*p.button), 2);
    p.button->resize(100, 25);
    QCOMPARE(Inside::ButtonState(*p.button), 1);
    QCOMPARE(Inside::surface(*p.button).image().size(), QSize(100, 25));
  }
};

QTEST_MAIN(tst_ButSamContainer)
#include "tst_butsam_container.moc"
