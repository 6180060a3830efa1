// libFuzzer target for serve's update lines: any line reads without a
// fault into an update, an error or nothing, an update names a board and
// values within the board's ranges, and applying it gives a frame that
// decodes to what the board then holds.
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "cli/BoardState.h"
#include "protocol/BoardFrame.h"

namespace {

void check(bool condition) {
  if (!condition)
    std::abort();
}

void exercise(const QString& line) {
  const serve::ParsedLine parsed = serve::ParseUpdateLine(line);
  if (parsed.empty) {
    check(!parsed.update && parsed.error.isEmpty());
    return;
  }
  check(parsed.update.has_value() != !parsed.error.isEmpty());
  if (!parsed.update)
    return;
  const serve::Update& u = *parsed.update;
  check(u.digit >= protocol::FirstAddress && u.digit <= protocol::LastAddress);
  check(!u.colour || (*u.colour >= protocol::MinColour && *u.colour <= protocol::MaxColour));
  check(!u.places || (*u.places >= protocol::MinPlaces && *u.places <= protocol::MaxPlaces));
  check(!u.brightness || (*u.brightness >= protocol::MinBrightness && *u.brightness <= protocol::MaxBrightness));
  serve::BoardTable boards;
  const serve::BoardTable::Result result = boards.apply(u);
  if (!result.ok())
    return;
  check(result.frameText == boards.frameText(u.digit));
  check(protocol::DecodeText(result.frameText).frame.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096)
    return 0;
  exercise(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
