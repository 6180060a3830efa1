/*
 * Translates between MQTT topics and payloads and serve's own update lines and frames; nothing
 * here sends or keeps anything. Inbound, Topics::boardOfSet finds the board in a topic and ReadSet
 * turns the payload into an update line for ParseUpdateLine. Outbound, StateJson describes a sent
 * frame and DiscoveryMessages announces the boards to dashboards. The two directions are tied
 * together: the discovery templates name the fields StateJson writes and produce JSON that ReadSet
 * reads, so a field renamed in one place must change in the others.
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

// Plain ASCII digits only, so "-5" and "1.5" are not taken as a bare count and go on to be read as
// an update line.
bool isDecimal(QByteArrayView text) {
  if (text.isEmpty())
    return false;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// A JSON value as the update line writes it. Whitespace goes, so that a
// value can never become a second field ("1 colour=red" stays one word, and
// "light blue" reads as the colour it names).
QString fieldValue(const QJsonValue& value) {
  QString text;
  if (value.isDouble()) {
    const double d = value.toDouble();
    const qint64 whole = qint64(d);
    // JSON has one number type, so 12 arrives as a double; a whole value is written "12", while
    // 12.5 stays "12.5".
    text = double(whole) == d ? QString::number(whole) : QString::number(d);
  } else if (value.isString()) {
    text = value.toString();
  } else {
    // For true, false, null, arrays and objects. QJsonDocument cannot hold a bare value, so it is
    // wrapped in an array and the brackets are cut off again: [true] gives "true". The parser then
    // gets to judge the text.
    text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  }
  text.remove(QChar(u' '));
  text.remove(QChar(u'\t'));
  text.remove(QChar(u'\n'));
  text.remove(QChar(u'\r'));
  return text;
}

ParsedLine refused(const QString& reason) {
  ParsedLine r;
  r.error = reason;
  return r;
}

}  // namespace

// The parts are joined unchecked; LevelRefusal is there to test them beforehand. With kalden,
// north and COM3 the base is kalden/north/COM3.
Topics::Topics(const QString& prefix, const QString& site, const QString& portName)
    : m_base(prefix + u'/' + site + u'/' + portName) {}

QString Topics::set(int digit) const {
  return m_base + u'/' + protocol::AddressName(digit) + QStringLiteral("/set");
}

QString Topics::state(int digit) const {
  return m_base + u'/' + protocol::AddressName(digit) + QStringLiteral("/state");
}

// The inverse of set(): strips the base with its slash and the four characters of "/set". The
// result is not checked to be a real board, and a topic that does not fit gives an empty string.
QString Topics::boardOfSet(const QString& topic) const {
  if (!topic.startsWith(m_base + u'/') || !topic.endsWith(QStringLiteral("/set")))
    return {};
  const QString board = topic.mid(m_base.size() + 1).chopped(4);
  return board.contains(u'/') ? QString() : board;
}

// Returns the reason, or an empty string when the level will do. "+" and "#" are MQTT's wildcards
// and NUL is barred from topics. With slashes set, several levels such as "a/b" are allowed, but
// "/a", "a/" and "a//b" are not.
QString Topics::LevelRefusal(const QString& what, const QString& level, bool slashes) {
  if (level.isEmpty())
    return QStringLiteral("%1 is empty").arg(what);
  for (const QChar c : {u'+', u'#', u'\0'}) {
    if (level.contains(c))
      return QStringLiteral("%1 \"%2\" holds \"%3\", which a topic cannot").arg(what, level, c);
  }
  if (!slashes && level.contains(u'/'))
    return QStringLiteral("%1 \"%2\" holds \"/\": use one topic level").arg(what, level);
  if (slashes && (level.startsWith(u'/') || level.endsWith(u'/') || level.contains(QStringLiteral("//"))))
    return QStringLiteral("%1 \"%2\" has an empty topic level").arg(what, level);
  return {};
}

// Accepts three forms, a bare number, a JSON object or an update line without its board, and
// brings them all to one update line. That way ParseUpdateLine applies the same rules to each.
ParsedLine ReadSet(const QString& board, const QByteArray& payload) {
  // In MQTT an empty retained message clears a topic, so this is flagged for the caller rather
  // than refused as an error.
  if (payload.isEmpty()) {
    ParsedLine r;
    r.empty = true;
    return r;
  }
  // Tested before decoding, so an oversized payload costs no further work.
  if (payload.size() > MaxPayload)
    return refused(QStringLiteral("payload too long (more than %1 bytes)").arg(MaxPayload));
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(payload);
  if (utf8.hasError() || text.contains(QChar(u'\0')))
    return refused(QStringLiteral("payload is not UTF-8 text"));

  // Trimming lets "12\n" count as a number and lets JSON start after blanks.
  const QByteArray trimmed = payload.trimmed();
  QString fields;
  if (isDecimal(trimmed)) {
    // What most counting systems publish: the free places alone.
    fields = QStringLiteral("places=") + QString::fromLatin1(trimmed);
  } else if (trimmed.startsWith('{')) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
    if (error.error != QJsonParseError::NoError)
      return refused(QStringLiteral("invalid JSON at byte %1: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
      return refused(QStringLiteral("JSON payload is not an object"));
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
      // Spaces and "=" are taken out of the name so that it cannot split into more fields.
      // {"places":12,"colour":"light blue"} becomes " colour=lightblue places=12", in key order,
      // as QJsonObject sorts its keys. An empty name is written as two quotes, so that the field
      // still has a name to report.
      QString name = it.key();
      name.remove(u' ');
      name.remove(u'=');
      fields += u' ' + (name.isEmpty() ? QStringLiteral("\"\"") : name) + u'=' + fieldValue(it.value());
    }
  } else {
    // The update line without its board: the topic names the board.
    fields = text;
    // Line breaks become spaces, so a payload of several lines is still read as one update.
    fields.replace(u'\t', u' ');
    fields.replace(u'\n', u' ');
    fields.replace(u'\r', u' ');
  }
  return ParseUpdateLine(QString(board + u' ' + fields));
}

QByteArray StateJson(const QString& frameText, qint64 msecsSinceEpoch) {
  const protocol::Decoded d = protocol::DecodeText(frameText);
  QJsonObject o;
  // A frame that does not decode still yields a state, with only its text and the time; readers
  // cannot count on the other fields.
  if (d.frame) {
    o[QStringLiteral("address")] = protocol::AddressName(d.frame->address);
    o[QStringLiteral("colour")] = protocol::ColourName(d.frame->colour);
    o[QStringLiteral("places")] = d.frame->places;
    o[QStringLiteral("brightness")] = d.frame->brightness;
  }
  o[QStringLiteral("frame")] = frameText;
  o[QStringLiteral("sent")] = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Goes through every address, not just the served ones. A served board gets a full configuration
// for each entity; for the others the same topics come with an empty payload, which tells a
// dashboard to remove an entity announced earlier.
QList<Message> DiscoveryMessages(const QString& discoveryPrefix, const Topics& topics, const QString& site,
                                 const QString& portName, const QList<int>& served) {
  // Dashboards take object ids of letters, digits, '_' and '-' only.
  QString node = QStringLiteral("kalden_%1_%2").arg(site, portName);
  for (QChar& c : node) {
    // isLetterOrNumber accepts letters of any script, hence the bound at 128. "north.1" becomes
    // "north_1".
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
      c = u'_';
  }
  QJsonArray colours;
  for (int c = protocol::MinColour; c <= protocol::MaxColour; ++c)
    colours << protocol::ColourName(c);

  QList<Message> out;
  for (int digit = protocol::FirstAddress; digit <= protocol::LastAddress; ++digit) {
    const QString board = protocol::AddressName(digit);
    // Names the device and begins each unique_id, so changing how it is built makes dashboards see
    // new devices.
    const QString id = node + u'_' + board;
    const QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{id}},
                             {QStringLiteral("name"), QStringLiteral("%1 %2 %3").arg(site, portName, board)},
                             {QStringLiteral("model"), QStringLiteral("LED free places board")}};
    // Any status text other than "online" counts as offline.
    const QJsonArray availability{QJsonObject{
        {QStringLiteral("topic"), topics.status()},
        {QStringLiteral("value_template"), QStringLiteral("{{ 'online' if value == 'online' else 'offline' }}")}}};
    struct Entity {
      const char* component;
      const char* field;
      const char* name;
      QJsonObject extra;
    };
    // Each command template yields a small JSON object for ReadSet, such as {"places":12}, so one
    // control changes one field. A colour name with a space is fine, as fieldValue removes it.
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
      m.topic = QStringLiteral("%1/%2/%3/%4_%5/config")
                    .arg(discoveryPrefix, QString::fromLatin1(e.component), node, board.toLower(), field);
      // Otherwise m.payload stays empty, which is the removal.
      if (served.contains(digit)) {
        QJsonObject config = e.extra;
        config[QStringLiteral("name")] = QString::fromLatin1(e.name);
        config[QStringLiteral("unique_id")] = id + u'_' + field;
        config[QStringLiteral("command_topic")] = topics.set(digit);
        config[QStringLiteral("state_topic")] = topics.state(digit);
        // The field name doubles as the key in StateJson's object, so places is read with
        // value_json.places.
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
