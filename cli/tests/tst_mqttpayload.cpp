// What serve makes of a message on one of its MQTT set topics, without a
// broker: the board level must be exactly D0 to D9, and every payload form
// becomes the socket line's fields, checked by the socket line's code, so
// it is taken or refused with the socket's reasons.
#include <QTest>

#include "cli/BoardState.h"
#include "cli/MqttPayload.h"

using serve::ParsedLine;
using serve::ParseUpdateLine;
using serve::mqtt::ReadBoardLevel;
using serve::mqtt::ReadSet;

namespace {

// Puts a parse result into one string, so that two results compare in a single QCOMPARE and a
// mismatch prints both in full. The early returns keep p.update from being read when it holds
// nothing.
QString describe(const ParsedLine& p) {
  if (p.empty)
    return QStringLiteral("empty");
  if (!p.update)
    return QStringLiteral("error: ") + p.error;
  // A field that was not given prints as "-", which keeps it apart from a given 0: places=0 reads
  // "places 0", no places at all reads "places -".
  auto field = [](const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("-"); };
  // The digit fills %1 first, then the three strings fill %2 to %4 in one pass. Digit 3 with
  // places 120 alone reads "D3 colour - places 120 brightness -".
  return QStringLiteral("D%1 colour %2 places %3 brightness %4")
      .arg(p.update->digit)
      .arg(field(p.update->colour), field(p.update->places), field(p.update->brightness));
}

}  // namespace

// QTest runs a slot once for each row added by the slot of the same name ending in _data. QFETCH
// finds a column by its name and type, so a column renamed or retyped in one must change in the
// other too.
class TestMqttPayload : public QObject {
  Q_OBJECT

 private slots:
  // The second column is no expected result but the socket line that must be answered alike.
  // Refused payloads therefore belong here as well: places=1201 has to fail with the same words on
  // both sides.
  void payloadAnswersAsTheSocketLine_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("line");  // what a client of the socket writes for board D3
    QTest::newRow("bare number") << QByteArray("120") << "D3 places=120";
    QTest::newRow("bare number with leading zeros") << QByteArray("0007\n") << "D3 places=0007";
    QTest::newRow("bare number of ten digits") << QByteArray("0000000120") << "D3 places=0000000120";
    QTest::newRow("words") << QByteArray("places=120 colour=red") << "D3 places=120 colour=red";
    // Tab and CR LF part the words as a space does, and the line end leaves nothing behind in the
    // last value.
    QTest::newRow("words split by tab and line end")
        << QByteArray("places=1\tcolour=red\r\n") << "D3 places=1 colour=red";
    QTest::newRow("words, unknown field") << QByteArray("places=5 speed=3") << "D3 places=5 speed=3";
    QTest::newRow("JSON, every field") << QByteArray(R"({"places":120,"colour":"red","brightness":200})")
                                       << "D3 places=120 colour=red brightness=200";
    QTest::newRow("JSON, number as a string") << QByteArray(R"({"places":"120"})") << "D3 places=120";
    QTest::newRow("JSON, escaped digits") << QByteArray(R"({"places":"\u0031\u0032"})") << "D3 places=12";
    QTest::newRow("JSON, name in capitals") << QByteArray(R"({"Places":5})") << "D3 Places=5";
    // A space would end the word in a socket line, so the equal line has the hyphen. This holds
    // for the listed name with its one space; two spaces are refused in the next table.
    QTest::newRow("JSON, listed colour name with its space")
        << QByteArray(R"({"colour":"light blue"})") << "D3 colour=light-blue";
    QTest::newRow("JSON, Russian colour name") << QByteArray(R"({"colour":"Голубой"})") << "D3 colour=Голубой";
    QTest::newRow("JSON, colour code, other spelling") << QByteArray(R"({"color":6})") << "D3 color=6";
    QTest::newRow("JSON, empty object") << QByteArray("{}") << "D3";
    QTest::newRow("JSON, spaced out") << QByteArray(" {\n \"places\" : 12 ,\"brightness\":\t1 }\n")
                                      << "D3 places=12 brightness=1";
    // Both values are wrong, so the answer shows which was checked first. A reader that sorts the
    // names, as QJsonObject does, would complain of colour instead of places.
    QTest::newRow("JSON, first fault in the order written")
        << QByteArray(R"({"places":1201,"colour":"x"})") << "D3 places=1201 colour=x";
    QTest::newRow("JSON, name given twice") << QByteArray(R"({"places":5,"places":6})") << "D3 places=5 places=6";
    QTest::newRow("JSON, name given twice, once escaped")
        << QByteArray(R"({"places":5,"pl\u0061ces":6})") << "D3 places=5 places=6";
    QTest::newRow("JSON, both spellings of colour")
        << QByteArray(R"({"colour":"red","color":"blue"})") << "D3 colour=red color=blue";
    // Name and value are joined by "=" as they stand, so "=places=" with 78 gives "=places==78",
    // and the name is not trimmed into a known one.
    QTest::newRow("JSON, name wrapped in '='") << QByteArray(R"({"=places=":78})") << "D3 =places==78";
    QTest::newRow("JSON, empty name") << QByteArray(R"({"":5})") << "D3 =5";
    QTest::newRow("JSON, unknown field") << QByteArray(R"({"speed":3})") << "D3 speed=3";
    // From here the numbers keep the spelling they were sent in. Passed through a double, 1E2
    // would become 100 and 120.0 would become 120, and the payload would no longer answer as its
    // line does.
    QTest::newRow("JSON, 1e300") << QByteArray(R"({"places":1e300})") << "D3 places=1e300";
    QTest::newRow("JSON, 9.3e18") << QByteArray(R"({"places":9.3e18})") << "D3 places=9.3e18";
    QTest::newRow("JSON, -1e19") << QByteArray(R"({"brightness":-1e19})") << "D3 brightness=-1e19";
    QTest::newRow("JSON, 1E2") << QByteArray(R"({"places":1E2})") << "D3 places=1E2";
    QTest::newRow("JSON, 120.0") << QByteArray(R"({"places":120.0})") << "D3 places=120.0";
    QTest::newRow("JSON, fraction") << QByteArray(R"({"places":5.5})") << "D3 places=5.5";
    QTest::newRow("JSON, -0") << QByteArray(R"({"places":-0})") << "D3 places=-0";
    QTest::newRow("JSON, 1201") << QByteArray(R"({"places":1201})") << "D3 places=1201";
    QTest::newRow("JSON, brightness 0") << QByteArray(R"({"brightness":0})") << "D3 brightness=0";
    QTest::newRow("JSON, colour 8") << QByteArray(R"({"colour":8})") << "D3 colour=8";
    QTest::newRow("JSON, true") << QByteArray(R"({"places":true})") << "D3 places=true";
    QTest::newRow("JSON, null") << QByteArray(R"({"colour":null})") << "D3 colour=null";
    // The blanks inside the array go, which makes "[ 1, 2 ]" the single word "[1,2]". Left in,
    // they would split the socket line into more words.
    QTest::newRow("JSON, array") << QByteArray(R"({"places":[ 1, 2 ]})") << "D3 places=[1,2]";
    // Written without raw strings: moc reads a brace inside one as code.
    QTest::newRow("JSON, object") << QByteArray("{\"places\":{\"a\" : \"}\"}}") << "D3 places={\"a\":\"}\"}";
  }
  void payloadAnswersAsTheSocketLine() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, line);
    // The board digit 3 has to match the D3 that begins every line of the table.
    QCOMPARE(describe(ReadSet(3, payload)), describe(ParseUpdateLine(line)));
  }

  // These values hold blanks or control characters, which a socket line would split or could not
  // carry as one value. There is no line to compare with, so the reasons are written out.
  void valuesNoLineCouldCarryAreRefused_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason");
    QTest::newRow("spaces between digits")
        << QByteArray(R"({"places":"1 2 3"})") << "value out of range: places=1 2 3 (0 to 1200)";
    // In the raw string \t is a JSON escape; in the expected reason it is a real tab, put there by
    // the C++ compiler. The reason thus holds the decoded character.
    QTest::newRow("tab between digits")
        << QByteArray(R"({"places":"4\t5"})") << "value out of range: places=4\t5 (0 to 1200)";
    QTest::newRow("line end between digits")
        << QByteArray(R"({"places":"1\n0"})") << "value out of range: places=1\n0 (0 to 1200)";
    QTest::newRow("space before the number")
        << QByteArray(R"({"places":" 12"})") << "value out of range: places= 12 (0 to 1200)";
    QTest::newRow("spaced-out colour name, first in the order written")
        << QByteArray(R"({"colour":"r e d","places":"1\n0"})")
        << "value out of range: colour=r e d (1 to 7 or a colour name)";
    QTest::newRow("listed name with two spaces")
        << QByteArray(R"({"colour":"light  blue"})")
        << "value out of range: colour=light  blue (1 to 7 or a colour name)";
    QTest::newRow("colour name after a space")
        << QByteArray(R"({"colour":" red"})") << "value out of range: colour= red (1 to 7 or a colour name)";
    // Split at the space, this would be two good fields, places 5 and colour red. It must stay one
    // value and be refused whole.
    QTest::newRow("a second field in a value")
        << QByteArray(R"({"places":"5 colour=red"})") << "value out of range: places=5 colour=red (0 to 1200)";
    QTest::newRow("control character in a value")
        << QByteArray(R"({"places":"5\u0001"})") << "value out of range: places=5\x01 (0 to 1200)";
    QTest::newRow("space in a name") << QByteArray(R"({"pla ces":77})")
                                     << R"(unknown field "pla ces=77" (use colour=, places=, brightness=))";
  }
  void valuesNoLineCouldCarryAreRefused() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    QCOMPARE(describe(ReadSet(3, payload)), QStringLiteral("error: ") + reason);
  }

  void payloadsRefusedBeforeTheirFields_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason");
    // Offsets count from 0. This payload is 11 bytes long, so byte 11 is its end; in the next row
    // byte 13 is the second opening brace, after 12 bytes of object and a space.
    QTest::newRow("invalid JSON") << QByteArray(R"({"places":5)")
                                  << "invalid JSON at byte 11: invalid termination by number";
    QTest::newRow("JSON after the object") << QByteArray(R"({"places":5} {"places":6})")
                                           << "invalid JSON at byte 13: garbage at the end of the document";
    // One byte over the limit of 4096.
    QTest::newRow("too long") << QByteArray(4097, '1') << "payload too long (more than 4096 bytes)";
    // C3 opens a two-byte UTF-8 sequence, and 28 cannot continue one.
    QTest::newRow("not UTF-8") << QByteArray("places=5 \xC3\x28") << "payload is not UTF-8 text";
    // The length is given because QByteArray would otherwise stop at the NUL and hold a good
    // "places=5": 8 characters and the NUL make 9.
    QTest::newRow("NUL byte") << QByteArray("places=5\0", 9) << "payload is not UTF-8 text";
  }
  void payloadsRefusedBeforeTheirFields() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    QCOMPARE(describe(ReadSet(3, payload)), QStringLiteral("error: ") + reason);
  }

  void emptyPayloadIsNoUpdate() { QVERIFY(ReadSet(3, QByteArray()).empty); }

  void onlyExactBoardLevelsAreBoards_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("setTopic");  // a set topic of this line at all
    QTest::addColumn<int>("digit");      // -1: no board
    QTest::addColumn<bool>("answered");  // the refusal goes back on the level's error topic
    QTest::addColumn<QString>("refusal");
    const QString base = QStringLiteral("kalden/s1/COM5/");
    QTest::newRow("D0") << base + "D0/set" << true << 0 << false << "";
    QTest::newRow("D9") << base + "D9/set" << true << 9 << false << "";
    QTest::newRow("lower case") << base + "d3/set" << true << -1 << true
                                << R"(invalid address "d3": use D0 to D9)";
    QTest::newRow("D10") << base + "D10/set" << true << -1 << true << R"(unknown board "D10" (use D0 to D9))";
    // Turned into a number, "03" would be board 3. The level is matched as text, so it is refused.
    QTest::newRow("D03") << base + "D03/set" << true << -1 << true << R"(unknown board "D03" (use D0 to D9))";
    // Put in front of the payload's words, this level would read as a board with a field of its
    // own.
    QTest::newRow("fields in the level")
        << base + "D3 places=55/set" << true << -1 << false << R"(unknown board "D3 places=55" (use D0 to D9))";
    QTest::newRow("a field in the level") << base + "D4 brightness=9/set" << true << -1 << false
                                          << R"(unknown board "D4 brightness=9" (use D0 to D9))";
    QTest::newRow("the socket's frame word")
        << base + "frame/set" << true << -1 << false << R"(unknown board "frame" (use D0 to D9))";
    QTest::newRow("space before the board")
        << base + " D4/set" << true << -1 << false << R"(unknown board " D4" (use D0 to D9))";
    QTest::newRow("space after the board")
        << base + "D4 /set" << true << -1 << false << R"(unknown board "D4 " (use D0 to D9))";
    QTest::newRow("D alone") << base + "D/set" << true << -1 << false << R"(unknown board "D" (use D0 to D9))";
    // The base ends in a slash, so this topic holds "//set": a level that is there but empty. "no
    // level" below lacks it altogether and is no set topic.
    QTest::newRow("empty level") << base + "/set" << true << -1 << false << R"(unknown board "" (use D0 to D9))";
    QTest::newRow("two levels") << base + "D3/x/set" << false << -1 << false << "";
    QTest::newRow("no level") << base + "set" << false << -1 << false << "";
    QTest::newRow("another port") << "kalden/s1/COM6/D3/set" << false << -1 << false << "";
    QTest::newRow("a state topic") << base + "D3/state" << false << -1 << false << "";
  }
  void onlyExactBoardLevelsAreBoards() {
    QFETCH(QString, topic);
    QFETCH(bool, setTopic);
    QFETCH(int, digit);
    QFETCH(bool, answered);
    QFETCH(QString, refusal);
    // The same three parts as in the base of the table; they must change together.
    const serve::mqtt::Topics topics(QStringLiteral("kalden"), QStringLiteral("s1"), QStringLiteral("COM5"));
    const std::optional<QString> level = topics.boardOfSet(topic);
    QCOMPARE(level.has_value(), setTopic);
    // For a topic that is not a set topic of this line there is no level to read, and the row's
    // other columns do not count.
    if (!level)
      return;
    const serve::mqtt::BoardLevel board = ReadBoardLevel(*level);
    // -1 can stand for "no board" because the digits run from 0 to 9.
    QCOMPARE(board.digit.value_or(-1), digit);
    QCOMPARE(board.answered, answered);
    QCOMPARE(board.refusal, refusal);
  }
};

QTEST_GUILESS_MAIN(TestMqttPayload)
#include "tst_mqttpayload.moc"
