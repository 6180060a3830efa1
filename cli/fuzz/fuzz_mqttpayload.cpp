// libFuzzer target for serve's MQTT set messages: any payload reads
// without a fault into an update, an error or nothing; an update is for the
// board of its topic with values within the board's ranges, and says what
// the socket line written from it says; any topic level reads into a
// board D0 to D9 or a refusal. The first byte picks the board, the rest is
// the payload, and also a topic level.
#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "cli/BoardState.h"
#include "cli/MqttPayload.h"
#include "protocol/BoardFrame.h"

namespace {

void check(bool condition) {
  if (!condition)
    std::abort();
}

void exercisePayload(int digit, const QByteArray& payload) {
  const serve::ParsedLine parsed = serve::mqtt::ReadSet(digit, payload);
  if (parsed.empty) {
    check(payload.isEmpty() && !parsed.update && parsed.error.isEmpty());
    return;
  }
  check(parsed.update.has_value() != !parsed.error.isEmpty());
  // Every object Qt reads is walked member by member too.
  if (QJsonDocument::fromJson(payload.trimmed()).isObject())
    check(parsed.error != QStringLiteral("JSON payload is not an object"));
  if (!parsed.update)
    return;
  const serve::Update& u = *parsed.update;
  check(u.digit == digit);
  check(!u.colour || (*u.colour >= protocol::MinColour && *u.colour <= protocol::MaxColour));
  check(!u.places || (*u.places >= protocol::MinPlaces && *u.places <= protocol::MaxPlaces));
  check(!u.brightness || (*u.brightness >= protocol::MinBrightness && *u.brightness <= protocol::MaxBrightness));

  // The socket line of the same fields is the same update.
  QString line = protocol::AddressName(digit);
  if (u.colour)
    line += QStringLiteral(" colour=%1").arg(*u.colour);
  if (u.places)
    line += QStringLiteral(" places=%1").arg(*u.places);
  if (u.brightness)
    line += QStringLiteral(" brightness=%1").arg(*u.brightness);
  const serve::ParsedLine same = serve::ParseUpdateLine(line);
  check(same.update && same.update->colour == u.colour && same.update->places == u.places &&
        same.update->brightness == u.brightness);
}

void exerciseLevel(const QString& level) {
  const serve::mqtt::Topics topics(QStringLiteral("kalden"), QStringLiteral("s1"), QStringLiteral("COM5"));
  const std::optional<QString> read = topics.boardOfSet(topics.base() + u'/' + level + QStringLiteral("/set"));
  check(read.has_value() == !level.contains(u'/'));
  if (!read)
    return;
  check(*read == level);
  const serve::mqtt::BoardLevel board = serve::mqtt::ReadBoardLevel(level);
  check(board.digit.has_value() == board.refusal.isEmpty());
  if (board.digit)
    check(protocol::AddressName(*board.digit) == level);
  else
    check(!board.answered || level.startsWith(u'D') || level.startsWith(u'd'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4200)
    return 0;
  const int digit = data[0] % 10;
  const QByteArray payload(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  exercisePayload(digit, payload);
  exerciseLevel(QString::fromUtf8(payload));
  return 0;
}
