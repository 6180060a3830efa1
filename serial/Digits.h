// Plain decimal digits as the port names, the settings text and the
// command line write them: ASCII 0 to 9 only, no sign, no space, no
// locale, and at most maxDigits of them so the value cannot overflow.
#pragma once

#include <QStringView>
#include <optional>

namespace serial {

inline std::optional<int> ParseDigits(QStringView digits, int maxDigits) {
  if (digits.isEmpty() || digits.size() > maxDigits || maxDigits > 9)
    return std::nullopt;
  int n = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
    n = n * 10 + (c.unicode() - u'0');
  }
  return n;
}

}  // namespace serial
