// Message boxes go to the installed sink; the recording sink restores the
// previous one when it ends.
#include <QTest>

#include "host/MsgBox.h"
#include "tests/support/RecordingSink.h"

using namespace host;

class TestMsgBox : public QObject {
  Q_OBJECT
 private slots:
  void recordsTextStyleAndDetailsInOrder() {
    // The sink takes over when it is constructed, so it has to exist before the first MsgBox call.
    RecordingSink sink;
    MsgBox("Unable to open port COM3", vbExclamation);
    MsgBox(QString::fromUtf8("COM3 Данные не отправлены"), vbOKOnly, "the line went away");
    QCOMPARE(sink.entries().size(), 2);
    QCOMPARE(sink.entries()[0], (RecordingSink::Entry{"Unable to open port COM3", 48, {}}));
    QCOMPARE(sink.entries()[1].style, 0);
    QCOMPARE(sink.texts()[1], QString::fromUtf8("COM3 Данные не отправлены"));
    // A box without details still adds a null string, which keeps this list in step with the
    // texts.
    QCOMPARE(sink.details(), (QStringList{QString(), "the line went away"}));
  }

  void nestedSinksRestoreTheOuterOne() {
    RecordingSink outer;
    {
      RecordingSink inner;
      MsgBox("inner");
      QCOMPARE(inner.texts(), QStringList{"inner"});
    }
    MsgBox("outer");
    // The exact list shows two things: the outer sink is back in place, and the inner message
    // never reached it.
    QCOMPARE(outer.texts(), QStringList{"outer"});
  }
};

QTEST_GUILESS_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
