// libFuzzer target for the settings text: any bytes parse, a text written
// back unchanged is the same bytes, and a value set reads back, from the
// text and from what it writes, while every other key keeps its value.
// The input is "text \0 section \0 key \0 value"; with fewer parts only
// the parse and the write-back are checked.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "host/IniText.h"

namespace {

void check(bool condition) {
  if (!condition)
    std::abort();
}

using Values = std::map<std::pair<QString, QString>, std::optional<QString>>;

Values valuesOf(const host::IniText& text) {
  Values values;
  for (const QString& section : text.sections()) {
    for (const QString& key : text.keys(section))
      values[{section, key}] = text.value(section, key);
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384)
    return 0;
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const QList<QByteArray> parts = input.split('\0');
  const QByteArray& bytes = parts[0];

  const host::IniText text(bytes);
  check(text.toBytes() == bytes);
  if (parts.size() < 4)
    return 0;
  const QString section = QString::fromUtf8(parts[1]);
  const QString key = QString::fromUtf8(parts[2]);
  const QString value = QString::fromUtf8(parts[3]);
  // A line "=value" is no entry: a key has a name.
  if (key.isEmpty())
    return 0;

  host::IniText edited = text;
  edited.setValue(section, key, value);
  check(edited.value(section, key) == value);
  const host::IniText reread(edited.toBytes());
  check(reread.value(section, key) == value);
  check(reread.toBytes() == edited.toBytes());
  Values before = valuesOf(text), after = valuesOf(reread);
  before.erase({section, key});
  after.erase({section, key});
  check(before == after);
  return 0;
}
