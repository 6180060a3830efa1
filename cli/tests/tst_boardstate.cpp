// Update lines of the channel: what each form sets, what each fault answers,
// and that the boards keep their last values between updates.
#include <QTest>

#include "cli/BoardState.h"

using serve::BoardTable;
using serve::ParseUpdateLine;

// Text goes through ParseUpdateLine, and the update it yields is applied to a BoardTable, whose
// frame is compared as spaced hexadecimal text. Qt Test calls a slot ending in _data first, then
// runs the test of the same name once per row, with QFETCH reading the columns by name. Tests that
// apply updates build their own BoardTable, so no board values pass between rows or tests. The
// fault rows stop at the parser; a refusal by the table itself has its own test at the end.
class TestBoardState : public QObject {
  Q_OBJECT

 private slots:
  void linesGiveTheBoardsFrame_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("frame");
    // 120 is 0x78, so the places bytes are 00 78; colour 02 and brightness FA (250) are what a new
    // table holds.
    QTest::newRow("places only, defaults for the rest") << "D3 places=120"
                                                        << "FF D3 02 00 78 00 FA FD";
    QTest::newRow("every field") << "D3 places=120 colour=red brightness=200"
                                 << "FF D3 01 00 78 00 C8 FD";
    // Places take two bytes, high byte first: 1200 = 4 * 256 + 176, hence 04 B0.
    QTest::newRow("colour as a number, other spelling") << "D9 color=7 places=1200"
                                                        << "FF D9 07 04 B0 00 FA FD";
    // Qt reads the literal as UTF-8, so this source must stay in that encoding. Places keep their
    // default of 50 (0x32).
    QTest::newRow("russian colour name") << "D1 colour=Синий"
                                         << "FF D1 04 00 32 00 FA FD";
    // Zero places is a value of its own and must not fall back to the default 50.
    QTest::newRow("extra spaces and a carriage return are no part of it") << "  D0   places=0  \r"
                                                                          << "FF D0 02 00 00 00 FA FD";
    QTest::newRow("board alone: its state again") << "D4"
                                                  << "FF D4 02 00 32 00 FA FD";
    QTest::newRow("whole frame") << "frame FF D3 02 00 78 00 FA FD"
                                 << "FF D3 02 00 78 00 FA FD";
    QTest::newRow("whole frame, limits") << "frame FF D9 07 04 B0 00 01 FD"
                                         << "FF D9 07 04 B0 00 01 FD";
  }
  void linesGiveTheBoardsFrame() {
    QFETCH(QString, line);
    QFETCH(QString, frame);
    BoardTable boards;
    const auto parsed = ParseUpdateLine(line);
    // A failed QVERIFY2 returns from the test, so the dereference below only meets an update that
    // is there.
    QVERIFY2(parsed.update, qPrintable(parsed.error));
    const auto result = boards.apply(*parsed.update);
    QVERIFY(result.ok());
    QCOMPARE(result.frameText, frame);
  }

  void faultsAreAnsweredWithTheirReason_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");  // the start of it
    QTest::newRow("no board") << "places=3"
                              << "unknown board \"places=3\"";
    QTest::newRow("board out of range") << "D12 places=3"
                                        << "unknown board \"D12\"";
    // Board names are written D0 to D9 everywhere, as the other commands
    // take them, and the answer is theirs.
    QTest::newRow("board in lower case") << "d3 places=3"
                                         << "invalid address \"d3\": use D0 to D9";
    QTest::newRow("board in lower case alone") << "d0"
                                               << "invalid address \"d0\": use D0 to D9";
    QTest::newRow("garbage") << "\x01\x02 zz"
                             << "unknown board";
    QTest::newRow("unknown field") << "D3 speed=3"
                                   << "unknown field \"speed=3\"";
    QTest::newRow("field without a value") << "D3 places"
                                           << "places needs a value";
    QTest::newRow("places 1201") << "D3 places=1201"
                                 << "value out of range: places=1201";
    QTest::newRow("places negative") << "D3 places=-1"
                                     << "value out of range: places=-1";
    QTest::newRow("brightness 0") << "D3 brightness=0"
                                  << "value out of range: brightness=0";
    QTest::newRow("colour 8") << "D3 colour=8"
                              << "value out of range: colour=8";
    // Only the value 5 would be in range: the tab counts as part of the value and is not skipped
    // like the spaces around fields.
    QTest::newRow("tab before a value") << "D3 places=\t5"
                                        << "value out of range: places=\t5 (0 to 1200)";
    // Both values are in range; the repetition alone is refused, so neither one silently wins.
    QTest::newRow("field twice") << "D3 places=1 places=2"
                                 << "places given twice";
    QTest::newRow("frame in lower case") << "frame ff d3 02 00 78 00 fa fd"
                                         << "frame text does not convert";
    QTest::newRow("frame empty") << "frame"
                                 << "frame text does not convert";
    QTest::newRow("frame of 9 bytes") << "frame FF D3 02 00 78 00 FA FD 07"
                                      << "not a board frame";
    QTest::newRow("frame without end byte") << "frame FF D3 02 00 78 00 FA FE"
                                            << "not a board frame";
    // DA is one past D9, and the frame is otherwise well formed, so the answer names the board and
    // not the framing.
    QTest::newRow("frame for address DA") << "frame FF DA 02 00 78 00 FA FD"
                                          << "unknown board DA";
    // 04 B1 is 1201, one above the highest number of places.
    QTest::newRow("frame with places 1201") << "frame FF D3 02 04 B1 00 FA FD"
                                            << "value out of range";
    QTest::newRow("frame with colour 0") << "frame FF D3 00 00 78 00 FA FD"
                                         << "value out of range";
  }
  void faultsAreAnsweredWithTheirReason() {
    QFETCH(QString, line);
    QFETCH(QString, reason);
    const auto parsed = ParseUpdateLine(line);
    QVERIFY(!parsed.update);
    // A fault must not pass for a blank line, which has no error to report.
    QVERIFY(!parsed.empty);
    // Only the start is compared, so rows may leave out the rest of the message, such as the
    // allowed range.
    QVERIFY2(parsed.error.startsWith(reason), qPrintable(parsed.error));
  }

  void blankLinesAreNoUpdate() {
    QVERIFY(ParseUpdateLine(u"").empty);
    QVERIFY(ParseUpdateLine(u"   ").empty);
  }

  void fieldsLeftOutKeepTheLastValues() {
    BoardTable boards;
    QCOMPARE(boards.apply(*ParseUpdateLine(u"D3 places=120 colour=red brightness=200").update).frameText,
             QString("FF D3 01 00 78 00 C8 FD"));
    // Only places move, from 0x78 to 0x79; colour 01 and brightness C8 come from the update
    // before.
    QCOMPARE(boards.apply(*ParseUpdateLine(u"D3 places=121").update).frameText,
             QString("FF D3 01 00 79 00 C8 FD"));
    // A whole frame sets every field, and later updates start from it.
    boards.apply(*ParseUpdateLine(u"frame FF D3 07 00 05 00 0A FD").update);
    QCOMPARE(boards.apply(*ParseUpdateLine(u"D3 places=6").update).frameText, QString("FF D3 07 00 06 00 0A FD"));
    // Another board is untouched by all of it.
    QCOMPARE(boards.frameText(4), QString("FF D4 02 00 32 00 FA FD"));
    // Reading board 4's frame above did not count as setting it.
    QCOMPARE(boards.setBoards(), QList<int>{3});
  }

  void aBoardNotOnTheLineIsRefused() {
    BoardTable boards({2, 5});
    QVERIFY(boards.apply(*ParseUpdateLine(u"D5 places=1").update).ok());
    // The line itself parses; the refusal comes from apply, because 3 is not in the list given to
    // the table.
    const auto refused = boards.apply(*ParseUpdateLine(u"D3 places=1").update);
    QVERIFY(refused.error.startsWith("unknown board D3"));
    // The refused update left no trace in the table.
    QCOMPARE(boards.setBoards(), QList<int>{5});
  }
};

QTEST_GUILESS_MAIN(TestBoardState)
#include "tst_boardstate.moc"
