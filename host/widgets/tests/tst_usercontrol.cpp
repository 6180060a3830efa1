// The base of our own controls: a placed control hears the ambient changes
// of its window, and a window that is gone reads as not placed.
#include <QTest>

#include "host/widgets/UserControl.h"

using namespace host;

class TestUserControl : public QObject {
  Q_OBJECT
 private slots:
  void ambientChangeReachesThePlacedControl() {
    struct Probe : UserControl {
      QStringList seen;
      void AmbientChanged(const QString& n) override { seen << n; }
    } probe;
    AmbientProperties ambient;
    QVERIFY(!probe.Ambient());
    probe.setAmbient(&ambient);
    ambient.setDisplayAsDefault(true);
    probe.setAmbient(nullptr);
    ambient.setUserMode(false);
    QCOMPARE(probe.seen, QStringList{"DisplayAsDefault"});
  }

  void ambientGoneReadsAsNotPlaced() {
    UserControl control;
    {
      AmbientProperties ambient;
      control.setAmbient(&ambient);
      QCOMPARE(control.Ambient(), &ambient);
    }
    QVERIFY(!control.Ambient());
  }
};

QTEST_MAIN(TestUserControl)
#include "tst_usercontrol.moc"
