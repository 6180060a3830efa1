// libFuzzer target for the frame-text-to-bytes conversion: any text, read
// both as UTF-8 and as raw UTF-16, must convert without a fault, and what
// converts must round-trip through its own text form.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

#include "serial/FrameText.h"

namespace {

void check(bool condition) {
  if (!condition)
    std::abort();
}

void exercise(const QString& text) {
  serial::PortBufferArray buffer{};
  const serial::FrameConversion result = serial::ConvertFrameText(text, buffer);
  const qsizetype pieces = text.isEmpty() ? 0 : (text.size() - 1) / 3 + 1;
  check(result.count >= 0 && result.count <= serial::PortBufferSize);
  const QByteArray bytes = serial::FrameTextToBytes(text);
  if (!result.ok()) {
    check(bytes.isEmpty());
    check(result.failedAt >= 0 && result.failedAt < text.size() && result.failedAt % 3 == 0);
    return;
  }
  check(result.count == pieces && pieces <= 255);
  check(bytes == QByteArray(reinterpret_cast<const char*>(buffer.data()), result.count));
  // Written back as the frame box would show it, the bytes convert to
  // themselves.
  QStringList pairs;
  for (char b : bytes)
    pairs << QStringLiteral("%1").arg(quint8(b), 2, 16, QChar(u'0')).toUpper();
  check(serial::FrameTextToBytes(pairs.join(u' ')) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096)
    return 0;
  exercise(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  exercise(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
  return 0;
}
