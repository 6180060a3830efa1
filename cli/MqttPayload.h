// What serve says and hears on an MQTT broker, as text: the topics of one
// line and the board a set topic names, a set payload read into an update
// (a bare number of free places, the fields of an update line, or a JSON
// object, all turned into the update line's fields and checked by its own
// code, so every channel takes the same and gives the same reasons), the
// state of a board as JSON, and the discovery messages of a dashboard.
// Pure logic: no broker, no port.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "cli/BoardState.h"

namespace serve::mqtt {

// A payload longer than this is refused unread, as a socket line is.
constexpr int MaxPayload = 4096;

// The topics under PREFIX/SITE/PORT.
class Topics {
 public:
  Topics(const QString& prefix, const QString& site, const QString& portName);

  const QString& base() const { return m_base; }
  QString status() const { return m_base + QStringLiteral("/status"); }
  QString setFilter() const { return m_base + QStringLiteral("/+/set"); }
  QString set(int digit) const;
  QString state(int digit) const;
  // The board level of a set topic ("D3", or whatever a publisher put
  // there, even nothing); none when the topic is not a set topic of this
  // line.
  std::optional<QString> boardOfSet(const QString& topic) const;
  QString errorFor(const QString& board) const { return m_base + u'/' + board + QStringLiteral("/error"); }

  // Why a topic level cannot be used (empty, '/', '+', '#'), or empty.
  static QString LevelRefusal(const QString& what, const QString& level, bool slashes = false);

 private:
  QString m_base;
};

// The board a set topic's level names: exactly D0 to D9. Otherwise the
// reason, and whether it is answered on the level's own error topic (a
// level written as a board, only wrongly) or left to serve's log.
struct BoardLevel {
  std::optional<int> digit;
  QString refusal;
  bool answered = false;
};
BoardLevel ReadBoardLevel(const QString& level);

// A set payload for board digit: the update, or the reason. A bare number
// is the free places; the update line's words and a flat JSON object both
// become the line's fields, checked as a socket line's are. An empty
// payload (a retained set being cleared) reads as empty.
ParsedLine ReadSet(int digit, const QByteArray& payload);

// The retained state of a board whose frame went out at msecsSinceEpoch.
QByteArray StateJson(const QString& frameText, qint64 msecsSinceEpoch);

struct Message {
  QString topic;
  QByteArray payload;  // empty: removes a retained message
};

// The retained discovery messages of every board D0..D9: one device per
// board served, and empty payloads for the others, which removes a board
// taken off the line from the dashboard.
QList<Message> DiscoveryMessages(const QString& discoveryPrefix, const Topics& topics, const QString& site,
                                 const QString& portName, const QList<int>& served);

}  // namespace serve::mqtt
