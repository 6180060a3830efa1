// Placement rules of the skinned button's face, as tables of cases.
#include <QTest>

#include "controls/ButSam/Layout.h"
#include "controls/ButSam/Record.h"

using namespace butsam;

class tst_ButSamLayout : public QObject {
  Q_OBJECT
 private slots:
  void toggleRule_data();
  void toggleRule();
};

void tst_ButSamLayout::toggleRule_data() {
  QTest::addColumn<int>("style");
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("requested");
  QTest::addColumn<int>("drawn");
  QTest::newRow("push, value 0, Up stays Up") << 0 << 0 << 1 << 1;
}

void tst_ButSamLayout::toggleRule() {
  QFETCH(int, style);
  QFETCH(int, value);
  QFETCH(int, requested);
  QFETCH(int, drawn);
  QCOMPARE(ApplyToggleRule(style, value, requested), drawn);
}

QTEST_APPLESS_MAIN(tst_ButSamLayout)
#include "tst_butsam_layout.moc"
