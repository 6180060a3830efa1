// Frame texts and byte strings for the serial tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testing {

// "FF D0 02" as the bytes FF D0 02.
inline QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

// A frame text of count pieces "00 01 02 ... FF 00 ...", one space between.
inline QString pieces(int count) {
  QStringList list;
  for (int i = 0; i < count; ++i)
    list << QStringLiteral("%1").arg(i % 256, 2, 16, QChar(u'0')).toUpper();
  return list.join(u' ');
}

}  // namespace testing
