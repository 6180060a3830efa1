// Placement rules of the skinned button's face, as tables of cases: the
// toggle rule, the state picture's corner, the caption's corner, the
// measured text and the access key taken from a caption.
#include <QTest>
#include <limits>

#include "controls/ButSam/Layout.h"
#include "controls/ButSam/Record.h"

using namespace butsam;

class tst_ButSamLayout : public QObject {
  Q_OBJECT
 private slots:
  void toggleRule_data();
  void toggleRule();
  void picturePosition_data();
  void picturePosition();
  void captionPosition_data();
  void captionPosition();
  void measuringText_data();
  void measuringText();
  void accessKey_data();
  void accessKey();
};

void tst_ButSamLayout::toggleRule_data() {
  QTest::addColumn<int>("style");
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("requested");
  QTest::addColumn<int>("drawn");
  // A toggle that is switched on shows Down whatever is asked.
  QTest::newRow("toggle on, Up asked") << 1 << 0 << int(Up) << int(Down);
  QTest::newRow("toggle on, Over asked") << 1 << 0 << int(Over) << int(Down);
  QTest::newRow("toggle on, Disabled asked") << 1 << 0 << int(Disabled) << int(Down);
  // Switched off: Over stays Over, everything else becomes Up, Down too.
  QTest::newRow("toggle off, Down asked") << 1 << 1 << int(Down) << int(Up);
  QTest::newRow("toggle off, Over asked") << 1 << 1 << int(Over) << int(Over);
  QTest::newRow("toggle off, Disabled asked") << 1 << 1 << int(Disabled) << int(Up);
  QTest::newRow("toggle off, Focus asked") << 1 << 1 << int(Focus) << int(Up);
  QTest::newRow("toggle value 5 counts as off") << 1 << 5 << int(Down) << int(Up);
  QTest::newRow("toggle off, state 9 asked") << 1 << -1 << 9 << int(Up);
  // Any other style draws the request as it is, whatever the value.
  QTest::newRow("push, value 0, Up") << 0 << 0 << int(Up) << int(Up);
  QTest::newRow("push, value 1, Down") << 0 << 1 << int(Down) << int(Down);
  QTest::newRow("push, value 0, Disabled") << 0 << 0 << int(Disabled) << int(Disabled);
  QTest::newRow("style 2, value 0, Over") << 2 << 0 << int(Over) << int(Over);
  QTest::newRow("style -1, value 0, state 7") << -1 << 0 << 7 << 7;
}

void tst_ButSamLayout::toggleRule() {
  QFETCH(int, style);
  QFETCH(int, value);
  QFETCH(int, requested);
  QFETCH(int, drawn);
  QCOMPARE(ApplyToggleRule(style, value, requested), drawn);
}

void tst_ButSamLayout::picturePosition_data() {
  QTest::addColumn<int>("form");
  QTest::addColumn<double>("height");
  QTest::addColumn<int>("pictureHeight");
  QTest::addColumn<int>("state");
  QTest::addColumn<QPoint>("offset");
  QTest::addColumn<QPoint>("corner");
  // 10 - 10 = 0 is raised to the plain face's margin, not on the skin form.
  QTest::newRow("20 high in 21, plain face") << 0 << 21.0 << 20 << int(Up) << QPoint() << QPoint(6, 6);
  QTest::newRow("20 high in 21, skin form") << 2 << 21.0 << 20 << int(Up) << QPoint() << QPoint(0, 0);
  QTest::newRow("centred, plain face") << 0 << 40.0 << 10 << int(Up) << QPoint() << QPoint(6, 15);
  QTest::newRow("centred, skin form") << 2 << 40.0 << 10 << int(Up) << QPoint() << QPoint(0, 15);
  QTest::newRow("odd heights truncate") << 0 << 41.0 << 11 << int(Over) << QPoint() << QPoint(6, 15);
  QTest::newRow("taller than the face, plain") << 0 << 24.0 << 40 << int(Up) << QPoint() << QPoint(6, 6);
  QTest::newRow("taller than the face, skin") << 2 << 24.0 << 40 << int(Up) << QPoint() << QPoint(0, 0);
  QTest::newRow("pressed moves down-right") << 0 << 40.0 << 10 << int(Down) << QPoint() << QPoint(7, 16);
  QTest::newRow("pressed, clamped first") << 2 << 21.0 << 20 << int(Down) << QPoint() << QPoint(1, 1);
  QTest::newRow("offsets added last") << 0 << 21.0 << 20 << int(Down) << QPoint(3, -10) << QPoint(10, -3);
  // An offset at the end of its range keeps the picture there, far off
  // the face, rather than wrapping round.
  QTest::newRow("largest offsets") << 0 << 21.0 << 20 << int(Down)
                                   << QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max())
                                   << QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
  QTest::newRow("form 1 is the plain face") << 1 << 21.0 << 20 << int(Up) << QPoint() << QPoint(6, 6);
  // The face height is rounded halves-to-even before it is halved.
  QTest::newRow("height 40.5 rounds to 40") << 2 << 40.5 << 10 << int(Up) << QPoint() << QPoint(0, 15);
  QTest::newRow("height 41.5 rounds to 42") << 2 << 41.5 << 10 << int(Up) << QPoint() << QPoint(0, 16);
}

void tst_ButSamLayout::picturePosition() {
  QFETCH(int, form);
  QFETCH(double, height);
  QFETCH(int, pictureHeight);
  QFETCH(int, state);
  QFETCH(QPoint, offset);
  QFETCH(QPoint, corner);
  QCOMPARE(PicturePosition(form, height, pictureHeight, state, offset.x(), offset.y()), corner);
}

void tst_ButSamLayout::captionPosition_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<int>("state");
  QTest::addColumn<bool>("pictureSet");
  QTest::addColumn<bool>("pictureDrawn");
  QTest::addColumn<int>("pictureLeft");
  QTest::addColumn<int>("textWidth");
  QTest::addColumn<QPoint>("corner");
  // Face 113 x 24, caption 40 x 13 unless said: y = 12 - 6 = 6.
  QTest::newRow("no picture, Up") << 113.0 << int(Up) << false << false << 0 << 40 << QPoint(36, 6);
  QTest::newRow("no picture, Over") << 113.0 << int(Over) << false << false << 0 << 40 << QPoint(36, 6);
  QTest::newRow("empty Picture set, Down: no sideways move")
      << 113.0 << int(Down) << true << false << 0 << 40 << QPoint(36, 7);
  QTest::newRow("Picture not set, Down: 1 right")
      << 113.0 << int(Down) << false << false << 0 << 40 << QPoint(37, 7);
  // A 16-pixel picture at x 6: the strip from 22 to 113, (113 + 22) \ 2 - 20.
  QTest::newRow("picture drawn, Up") << 113.0 << int(Up) << true << true << 6 << 40 << QPoint(47, 6);
  QTest::newRow("picture drawn, Down") << 113.0 << int(Down) << true << true << 7 << 40 << QPoint(48, 7);
  // PictureDown alone: the strip moves with the picture; W + r odd in Up.
  QTest::newRow("only PictureDown, odd strip: 2 right")
      << 113.0 << int(Down) << false << true << 7 << 40 << QPoint(49, 7);
  QTest::newRow("only PictureDown, even strip: 1 right")
      << 112.0 << int(Down) << false << true << 7 << 40 << QPoint(48, 7);
  QTest::newRow("only PictureDown, even strip, Up")
      << 112.0 << int(Up) << false << true << 6 << 40 << QPoint(47, 6);
  // A picture placed at the far right end of the range: the strip right
  // of it starts there too, and the caption goes with it, off the face.
  QTest::newRow("picture far off to the right")
      << 113.0 << int(Up) << true << true << std::numeric_limits<int>::max() - 5 << 40
      << QPoint((std::numeric_limits<int>::max() - 1) / 2 - 20, 6);
  QTest::newRow("picture far off to the left, pressed")
      << 113.0 << int(Down) << true << true << std::numeric_limits<int>::min() << 40
      << QPoint(-1073741760 - 20 + 1, 7);
  QTest::newRow("caption wider than the face") << 80.0 << int(Up) << false << false << 0 << 120 << QPoint(-20, 6);
  QTest::newRow("odd caption width truncates") << 113.0 << int(Up) << false << false << 0 << 41 << QPoint(36, 6);
  QTest::newRow("state 7 is drawn like Up") << 113.0 << 7 << true << false << 0 << 40 << QPoint(36, 6);
}

void tst_ButSamLayout::captionPosition() {
  QFETCH(double, width);
  QFETCH(int, state);
  QFETCH(bool, pictureSet);
  QFETCH(bool, pictureDrawn);
  QFETCH(int, pictureLeft);
  QFETCH(int, textWidth);
  QFETCH(QPoint, corner);
  CaptionInput in;
  in.width = width;
  in.height = 24;
  in.textWidth = textWidth;
  in.textHeight = 13;
  in.state = state;
  in.pictureSet = pictureSet;
  in.pictureDrawn = pictureDrawn;
  in.pictureLeft = pictureLeft;
  in.pictureWidth = 16;
  QCOMPARE(CaptionPosition(in), corner);
}

void tst_ButSamLayout::measuringText_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("measured");
  QTest::newRow("no ampersand") << "Отправить Данные"
                                << "Отправить Данные";
  QTest::newRow("prefix") << "&Send"
                          << "Send";
  QTest::newRow("literal ampersand") << "A&&B"
                                     << "A&B";
  QTest::newRow("only the first goes") << "a&b&c"
                                       << "ab&c";
  QTest::newRow("trailing") << "Send&"
                            << "Send";
  QTest::newRow("empty") << ""
                         << "";
}

void tst_ButSamLayout::measuringText() {
  QFETCH(QString, caption);
  QFETCH(QString, measured);
  QCOMPARE(MeasuringText(caption), measured);
}

void tst_ButSamLayout::accessKey_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("changes");  // false: the previous key stays
  QTest::addColumn<QChar>("key");     // null: the key is cleared
  QTest::newRow("prefix letter") << "&Send" << true << QChar(u'S');
  QTest::newRow("letter inside") << "Se&nd" << true << QChar(u'n');
  QTest::newRow("Cyrillic") << "Отправить &Данные" << true << QChar(u'Д');
  QTest::newRow("doubled is skipped") << "A&&B" << false << QChar();
  QTest::newRow("after a doubled one") << "a&&b&c" << true << QChar(u'c');
  QTest::newRow("odd run of three") << "A&&&B" << true << QChar(u'B');
  QTest::newRow("trailing single clears") << "Send&" << true << QChar();
  QTest::newRow("doubled then trailing clears") << "&&&" << true << QChar();
  QTest::newRow("no ampersand") << "Отправить Данные" << false << QChar();
  QTest::newRow("empty") << "" << false << QChar();
  QTest::newRow("space after it") << "& x" << true << QChar(u' ');
}

void tst_ButSamLayout::accessKey() {
  QFETCH(QString, caption);
  QFETCH(bool, changes);
  QFETCH(QChar, key);
  const std::optional<QChar> got = AccessKeyFromCaption(caption);
  QCOMPARE(got.has_value(), changes);
  if (changes)
    QCOMPARE(*got, key);
}

QTEST_APPLESS_MAIN(tst_ButSamLayout)
#include "tst_butsam_layout.moc"
