/*
 * Translates between MQTT topics and payloads and the fields of a board update, without touching a
 * broker. For incoming messages, boardOfSet cuts the board level out of a topic, ReadBoardLevel
 * turns it into a digit or a refusal, and ReadSet uses that digit to read the payload into fields
 * for ParseUpdateFields. For outgoing ones, StateJson and DiscoveryMessages build the JSON.
 * Discovery takes its topics from the same Topics object and its field names must match those
 * StateJson writes and ReadSet accepts. No state is kept between calls.
 */
#include "MqttPayload.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "protocol/BoardFrame.h"

namespace serve::mqtt {
namespace {

// ASCII digits only, with no sign or point: "-5" and "5.0" are not decimal here and go on to be
// read as words. The range is left to ParseUpdateFields.
bool isDecimal(QByteArrayView text) {
  if (text.isEmpty())
    return false;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The members of a JSON object in the order written, each as its name and
// the text of its value, so that a name given twice is seen (Qt's object
// keeps the last) and a number stays the digits that were sent: it is
// read as the line reads a value, never through a double. The text has
// passed Qt's parser already; this only finds where each member lies.
class MemberScanner {
 public:
  explicit MemberScanner(QByteArrayView json) : m_json(json) {}

  // The members, or nullopt where the text is not one flat walk of an
  // object (which a valid object always is).
  std::optional<QList<Field>> members() {
    QList<Field> fields;
    skipSpace();
    if (!take('{'))
      return std::nullopt;
    skipSpace();
    // An empty object gives an empty list, not nullopt. Text after the closing brace makes the
    // walk fail.
    if (take('}'))
      return atEnd() ? std::optional(fields) : std::nullopt;
    for (;;) {
      skipSpace();
      const QByteArrayView name = stringToken();
      skipSpace();
      // The token includes its quotes, so the JSON name "" is two bytes long and passes; an empty
      // view means that no string was found.
      if (name.isEmpty() || !take(':'))
        return std::nullopt;
      skipSpace();
      const QByteArrayView value = valueToken();
      if (value.isEmpty())
        return std::nullopt;
      const std::optional<QJsonValue> key = decode(name);
      const std::optional<QString> text = valueText(value);
      if (!key || !key->isString() || !text)
        return std::nullopt;
      // For {"places":1,"places":2} both members are appended, in that order.
      fields.append({key->toString(), *text});
      skipSpace();
      if (take('}'))
        return atEnd() ? std::optional(fields) : std::nullopt;
      if (!take(','))
        return std::nullopt;
    }
  }

 private:
  // Moves on only when the byte matches, so a failed take can be followed by a test for another
  // one.
  bool take(char c) {
    if (m_at < m_json.size() && m_json[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  void skipSpace() {
    while (m_at < m_json.size() && isJsonSpace(m_json[m_at]))
      ++m_at;
  }
  bool atEnd() {
    skipSpace();
    return m_at == m_json.size();
  }
  // From an opening quote to its closing one, both included; empty if the
  // text does not hold one there.
  QByteArrayView stringToken() {
    const qsizetype start = m_at;
    if (!take('"'))
      return {};
    while (m_at < m_json.size()) {
      const char c = m_json[m_at++];
      if (c == '\\')
        ++m_at;
      else if (c == '"')
        return m_json.sliced(start, m_at - start);
    }
    // Puts the cursor back, also where a backslash as the last byte has pushed it one past the
    // end.
    m_at = start;
    return {};
  }
  QByteArrayView valueToken() {
    if (m_at >= m_json.size())
      return {};
    if (m_json[m_at] == '"')
      return stringToken();
    const qsizetype start = m_at;
    int depth = 0;
    while (m_at < m_json.size()) {
      const char c = m_json[m_at];
      // A string inside an array or object is skipped whole, so the bracket in ["]"] does not
      // change the depth.
      if (c == '"') {
        if (stringToken().isEmpty())
          return {};
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // At depth 0 the closing bracket belongs to the enclosing object: in {"a":5} the brace
        // ends the value 5 and is left for members() to take.
        if (depth == 0)
          break;
        // Braces and square brackets share one count. Their pairing needs no test, as Qt's parser
        // has accepted the text before.
        --depth;
      } else if (depth == 0 && (c == ',' || isJsonSpace(c))) {
        break;
      }
      ++m_at;
    }
    return depth == 0 ? m_json.sliced(start, m_at - start) : QByteArrayView();
  }
  // The token is wrapped in an array because a JSON document is read as an array or an object, not
  // as a bare string. The size test makes sure it was exactly one value.
  static std::optional<QJsonValue> decode(QByteArrayView token) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray('[' + token.toByteArray() + ']'));
    if (!doc.isArray() || doc.array().size() != 1)
      return std::nullopt;
    return doc.array().at(0);
  }
  // A string is its text; a number, true, false or null the characters
  // written; an array or object its compact form, for the answer.
  static std::optional<QString> valueText(QByteArrayView token) {
    const char first = token.front();
    // The token must not be empty, which members() ensures. Numbers keep their spelling: 1e2 stays
    // "1e2" and 5.0 stays "5.0".
    if (first != '"' && first != '{' && first != '[')
      return QString::fromLatin1(token);
    const std::optional<QJsonValue> value = decode(token);
    if (!value)
      return std::nullopt;
    if (value->isString())
      return value->toString();
    // An array makes any value a document that can be written; its two brackets are then cut off,
    // so [{"x":1}] gives {"x":1}.
    return QString::fromUtf8(QJsonDocument(QJsonArray{*value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  }

  // A view, not a copy: the bytes must outlive the scanner. The fields it returns own their text.
  QByteArrayView m_json;
  qsizetype m_at = 0;
};

ParsedLine refused(const QString& reason) {
  ParsedLine r;
  r.error = reason;
  return r;
}

}  // namespace

// Joins the parts unchecked, for example to kalden/north/COM3. They must have passed LevelRefusal
// first, as ReadSettings sees to.
Topics::Topics(const QString& prefix, const QString& site, const QString& portName)
    : m_base(prefix + u'/' + site + u'/' + portName) {}

QString Topics::set(int digit) const {
  return m_base + u'/' + protocol::AddressName(digit) + QStringLiteral("/set");
}

QString Topics::state(int digit) const {
  return m_base + u'/' + protocol::AddressName(digit) + QStringLiteral("/state");
}

std::optional<QString> Topics::boardOfSet(const QString& topic) const {
  // The 5 is the slash after the base plus the four characters of "/set". Without it BASE/set
  // would pass, its one slash counting for both tests, and the chop below would exceed what is
  // left. BASE//set just fits and gives an empty board.
  if (!topic.startsWith(m_base + u'/') || !topic.endsWith(QStringLiteral("/set")) ||
      topic.size() < m_base.size() + 5)
    return std::nullopt;
  const QString board = topic.mid(m_base.size() + 1).chopped(4);
  if (board.contains(u'/'))
    return std::nullopt;
  return board;
}

QString Topics::LevelRefusal(const QString& what, const QString& level, bool slashes) {
  if (level.isEmpty())
    return QStringLiteral("%1 is empty").arg(what);
  // "+" and "#" are the wildcards of MQTT subscriptions and the null character is forbidden in
  // topics.
  for (const QChar c : {u'+', u'#', u'\0'}) {
    if (level.contains(c))
      return QStringLiteral("%1 \"%2\" holds \"%3\", which a topic cannot").arg(what, level, c);
  }
  if (!slashes && level.contains(u'/'))
    return QStringLiteral("%1 \"%2\" holds \"/\": use one topic level").arg(what, level);
  // "a/b" passes, while "/a", "a/" and "a//b" are refused.
  if (slashes && (level.startsWith(u'/') || level.endsWith(u'/') || level.contains(QStringLiteral("//"))))
    return QStringLiteral("%1 \"%2\" has an empty topic level").arg(what, level);
  return {};
}

BoardLevel ReadBoardLevel(const QString& level) {
  BoardLevel r;
  r.digit = protocol::ParseAddress(level);
  if (r.digit)
    return r;
  // A level written as a board ("d3", "D12") is a publisher's mistake,
  // told where it will look; anything else ("frame", "D3 places=5") names
  // no board at all, and serve answers on no topic a publisher made up.
  bool boardLike = level.size() >= 2 && (level[0] == u'D' || level[0] == u'd');
  // "D12" and "d3" count as written like a board; "D" is too short and "D3x" has a character that
  // is no digit.
  for (qsizetype i = 1; boardLike && i < level.size(); ++i)
    boardLike = level[i] >= u'0' && level[i] <= u'9';
  r.answered = boardLike;
  // A level that parses once in upper case, such as "d3", is wrong only in its case and gets the
  // protocol's own reason. Other text is quoted to 40 characters at most, since a publisher
  // chooses its length.
  if (protocol::ParseAddress(level.toUpper()))
    r.refusal = protocol::AddressRefusal(level);
  else
    r.refusal = QStringLiteral("unknown board \"%1\" (use D0 to D9)").arg(level.left(40));
  return r;
}

// The forms are tried in a fixed order: empty, bare digits, JSON object, then words. Length and
// encoding are checked before the content is looked at. A payload of spaces alone is not empty and
// ends up as words.
ParsedLine ReadSet(int digit, const QByteArray& payload) {
  if (payload.isEmpty()) {
    ParsedLine r;
    r.empty = true;
    return r;
  }
  if (payload.size() > MaxPayload)
    return refused(QStringLiteral("payload too long (more than %1 bytes)").arg(MaxPayload));
  QStringDecoder utf8(QStringDecoder::Utf8);
  // decode converts only when its result is turned into a string, so text must be a QString for
  // hasError to mean anything below. A null character is valid UTF-8 and needs its own test.
  const QString text = utf8.decode(payload);
  if (utf8.hasError() || text.contains(QChar(u'\0')))
    return refused(QStringLiteral("payload is not UTF-8 text"));

  const QByteArray trimmed = payload.trimmed();
  if (isDecimal(trimmed)) {
    // What most counting systems publish: the free places alone.
    return ParseUpdateFields(digit, {{QStringLiteral("places"), QString::fromLatin1(trimmed)}});
  }
  if (trimmed.startsWith('{')) {
    QJsonParseError error{};
    // Qt's parser settles whether the text is valid and gives the byte of an error. Its values are
    // not used: MemberScanner reads the same bytes again and relies on this check having passed.
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
    if (error.error != QJsonParseError::NoError)
      return refused(QStringLiteral("invalid JSON at byte %1: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
      return refused(QStringLiteral("JSON payload is not an object"));
    const std::optional<QList<Field>> members = MemberScanner(trimmed).members();
    if (!members)
      return refused(QStringLiteral("JSON payload is not an object"));
    return ParseUpdateFields(digit, *members);
  }
  // The update line without its board: the topic names the board.
  QString words = text;
  // Line ends become spaces, so words sent over several lines, or with a newline at the end, read
  // as one update line.
  words.replace(u'\t', u' ');
  words.replace(u'\n', u' ');
  words.replace(u'\r', u' ');
  return ParseUpdateFields(digit, SplitFields(words));
}

QByteArray StateJson(const QString& frameText, qint64 msecsSinceEpoch) {
  const protocol::Decoded d = protocol::DecodeText(frameText);
  QJsonObject o;
  // For a text that does not decode, the four board members are left out and only frame and sent
  // remain.
  if (d.frame) {
    o[QStringLiteral("address")] = protocol::AddressName(d.frame->address);
    o[QStringLiteral("colour")] = protocol::ColourName(d.frame->colour);
    o[QStringLiteral("places")] = d.frame->places;
    o[QStringLiteral("brightness")] = d.frame->brightness;
  }
  o[QStringLiteral("frame")] = frameText;
  // UTC with milliseconds: 0 gives 1970-01-01T00:00:00.000Z.
  o[QStringLiteral("sent")] = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QList<Message> DiscoveryMessages(const QString& discoveryPrefix, const Topics& topics, const QString& site,
                                 const QString& portName, const QList<int>& served) {
  // Dashboards take object ids of letters, digits, '_' and '-' only.
  QString node = QStringLiteral("kalden_%1_%2").arg(site, portName);
  for (QChar& c : node) {
    // The limit of 128 is needed because isLetterOrNumber also accepts letters such as "ü": "Süd
    // 1" becomes "S_d_1".
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
      c = u'_';
  }
  QJsonArray colours;
  for (int c = protocol::MinColour; c <= protocol::MaxColour; ++c)
    colours << protocol::ColourName(c);

  QList<Message> out;
  for (int digit = protocol::FirstAddress; digit <= protocol::LastAddress; ++digit) {
    const QString board = protocol::AddressName(digit);
    // Used in the device identifiers and in each unique_id. A dashboard recognises an entity by
    // it, so another form would make known boards appear as new ones.
    const QString id = node + u'_' + board;
    const QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{id}},
                             {QStringLiteral("name"), QStringLiteral("%1 %2 %3").arg(site, portName, board)},
                             {QStringLiteral("model"), QStringLiteral("LED free places board")}};
    // Any status other than "online", an empty one included, reads as offline.
    const QJsonArray availability{QJsonObject{
        {QStringLiteral("topic"), topics.status()},
        {QStringLiteral("value_template"), QStringLiteral("{{ 'online' if value == 'online' else 'offline' }}")}}};
    struct Entity {
      const char* component;
      const char* field;
      const char* name;
      QJsonObject extra;
    };
    // The command templates produce the flat JSON that ReadSet accepts, such as {"places":12}. The
    // int filter matters because a dashboard may hand over 12.0, and MemberScanner would keep that
    // spelling.
    const QList<Entity> entities{
        {"number", "places", "Free places",
         QJsonObject{{QStringLiteral("min"), protocol::MinPlaces},
                     {QStringLiteral("max"), protocol::MaxPlaces},
                     {QStringLiteral("step"), 1},
                     {QStringLiteral("mode"), QStringLiteral("box")},
                     {QStringLiteral("command_template"), QStringLiteral("{\"places\":{{ value | int }}}")}}},
        {"number", "brightness", "Brightness",
         QJsonObject{{QStringLiteral("min"), protocol::MinBrightness},
                     {QStringLiteral("max"), protocol::MaxBrightness},
                     {QStringLiteral("step"), 1},
                     {QStringLiteral("mode"), QStringLiteral("slider")},
                     {QStringLiteral("command_template"), QStringLiteral("{\"brightness\":{{ value | int }}}")}}},
        {"select", "colour", "Colour",
         QJsonObject{{QStringLiteral("options"), colours},
                     {QStringLiteral("command_template"), QStringLiteral("{\"colour\":\"{{ value }}\"}")}}},
    };
    for (const Entity& e : entities) {
      const QString field = QString::fromLatin1(e.field);
      Message m;
      // For D3 this gives, for example, homeassistant/number/kalden_north_COM3/d3_places/config.
      m.topic = QStringLiteral("%1/%2/%3/%4_%5/config")
                    .arg(discoveryPrefix, QString::fromLatin1(e.component), node, board.toLower(), field);
      // The topic is already set, so a board that is not served gets the same topic with an empty
      // payload.
      if (served.contains(digit)) {
        QJsonObject config = e.extra;
        config[QStringLiteral("name")] = QString::fromLatin1(e.name);
        config[QStringLiteral("unique_id")] = id + u'_' + field;
        config[QStringLiteral("command_topic")] = topics.set(digit);
        config[QStringLiteral("state_topic")] = topics.state(digit);
        config[QStringLiteral("value_template")] = QStringLiteral("{{ value_json.%1 }}").arg(field);
        config[QStringLiteral("availability")] = availability;
        config[QStringLiteral("device")] = device;
        m.payload = QJsonDocument(config).toJson(QJsonDocument::Compact);
      }
      out << m;
    }
  }
  return out;
}

}  // namespace serve::mqtt
