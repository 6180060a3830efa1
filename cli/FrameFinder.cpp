#include "FrameFinder.h"

namespace board {
namespace {

constexpr char kStart = char(0xFF);
constexpr char kEnd = char(0xFD);
constexpr int kFrameSize = 8;
// Garbage with no start byte is reported in runs of at most this many bytes.
constexpr int kGarbageRun = 64;

QString hexByte(int value) { return QStringLiteral("%1").arg(value, 2, 16, QChar(u'0')).toUpper(); }

FoundFrame run(FoundFrame::Kind kind, QByteArrayView bytes, const QString& reason) {
  FoundFrame found;
  found.kind = kind;
  found.bytes = bytes.toByteArray();
  found.reasons << reason;
  return found;
}

// The first offset after 0 where a start byte begins bytes that could be
// the head of a valid frame, or -1. A valid frame may hold FF as its low
// places byte, but never followed by an address, so that FF does not count.
qsizetype frameStartInside(QByteArrayView window) {
  for (qsizetype k = 1; k < window.size(); ++k) {
    if (window[k] != kStart)
      continue;
    bool plausible = true;
    for (qsizetype j = 1; k + j < window.size() && plausible; ++j) {
      const int b = quint8(window[k + j]);
      switch (j) {
        case 1: plausible = b >= 0xD0 && b <= 0xD9; break;
        case 2: plausible = b >= 1 && b <= 7; break;
        case 3: plausible = b <= 4; break;
        case 5: plausible = b == 0; break;
        case 6: plausible = b >= 1 && b <= 250; break;
        default: break;
      }
    }
    if (plausible)
      return k;
  }
  return -1;
}

}  // namespace

FoundFrame DecodeFrame(QByteArrayView w) {
  FoundFrame frame;
  frame.bytes = w.toByteArray();
  if (frame.address() < 0xD0 || frame.address() > 0xD9)
    frame.reasons << QStringLiteral("address %1 outside D0..D9").arg(hexByte(frame.address()));
  if (frame.colour() < 1 || frame.colour() > 7)
    frame.reasons << QStringLiteral("colour %1 outside 01..07").arg(hexByte(frame.colour()));
  if (frame.places() > 1200)
    frame.reasons << QStringLiteral("places %1 above 1200").arg(frame.places());
  if (w[5] != 0)
    frame.reasons << QStringLiteral("zero byte is %1, not 00").arg(hexByte(quint8(w[5])));
  if (frame.brightness() < 1 || frame.brightness() > 250)
    frame.reasons << QStringLiteral("brightness %1 outside 1..250").arg(frame.brightness());
  return frame;
}

QList<FoundFrame> FrameFinder::feed(QByteArrayView data) {
  m_pending.append(data.data(), data.size());
  QList<FoundFrame> found;
  for (;;) {
    if (m_pending.isEmpty())
      break;
    if (m_pending.front() != kStart) {
      qsizetype start = m_pending.indexOf(kStart);
      if (start < 0 && m_pending.size() < kGarbageRun)
        break;  // more garbage may follow: report it as one run
      if (start < 0 || start > kGarbageRun)
        start = kGarbageRun;
      found << run(FoundFrame::Kind::Garbage, QByteArrayView(m_pending).first(start),
                   QStringLiteral("no start byte FF"));
      m_pending.remove(0, start);
      continue;
    }
    if (m_pending.size() < kFrameSize)
      break;
    const QByteArrayView window = QByteArrayView(m_pending).first(kFrameSize);
    if (window[kFrameSize - 1] == kEnd) {
      const FoundFrame frame = DecodeFrame(window);
      // The end byte may belong to the next frame: a cut "FF D0 02" before
      // a frame of 253 places ends in FD eight bytes on. Such a window is
      // never a valid frame, so its start byte inside wins.
      const qsizetype next = frame.valid() ? -1 : frameStartInside(window);
      if (next > 0) {
        found << run(FoundFrame::Kind::CutShort, window.first(next), QStringLiteral("frame cut short"));
        m_pending.remove(0, next);
      } else {
        found << frame;
        m_pending.remove(0, kFrameSize);
      }
      continue;
    }
    // Not a frame. A start byte inside it most likely begins the next frame
    // after this one lost its tail: pick up there.
    const qsizetype next = window.sliced(1).indexOf(kStart);
    if (next >= 0) {
      found << run(FoundFrame::Kind::CutShort, window.first(next + 1), QStringLiteral("frame cut short"));
      m_pending.remove(0, next + 1);
    } else {
      FoundFrame wrong = run(FoundFrame::Kind::WrongEnd, window,
                             QStringLiteral("end byte %1, not FD").arg(hexByte(quint8(window[kFrameSize - 1]))));
      wrong.reasons << DecodeFrame(window).reasons;
      found << wrong;
      m_pending.remove(0, kFrameSize);
    }
  }
  return found;
}

QList<FoundFrame> FrameFinder::flush() {
  QList<FoundFrame> found = feed({});
  if (!m_pending.isEmpty()) {
    if (m_pending.front() == kStart)
      found << run(FoundFrame::Kind::CutShort, m_pending, QStringLiteral("frame cut short"));
    else
      found << run(FoundFrame::Kind::Garbage, m_pending, QStringLiteral("no start byte FF"));
    m_pending.clear();
  }
  return found;
}

QString HexText(QByteArrayView bytes) {
  QStringList pairs;
  for (char b : bytes)
    pairs << hexByte(quint8(b));
  return pairs.join(u' ');
}

QString ColourName(int code) {
  static const char* const names[] = {"red", "green", "yellow", "blue", "purple", "light blue", "white"};
  if (code < 1 || code > 7)
    return {};
  return QString::fromLatin1(names[code - 1]);
}

QString DescribeFrame(const FoundFrame& frame) {
  const QString bytes = QStringLiteral("[") + HexText(frame.bytes) + QStringLiteral("]");
  if (!frame.valid())
    return QStringLiteral("invalid %1: %2").arg(bytes, frame.reasons.join(QStringLiteral("; ")));
  return QStringLiteral("%1  colour %2 %3  places %4  brightness %5  %6")
      .arg(hexByte(frame.address()), hexByte(frame.colour()), ColourName(frame.colour()))
      .arg(frame.places())
      .arg(frame.brightness())
      .arg(bytes);
}

}  // namespace board
