#include "FrameFinder.h"

#include "protocol/BoardFrame.h"

namespace board {
namespace {

using protocol::HexText;

constexpr char kStart = char(protocol::StartByte);
constexpr char kEnd = char(protocol::EndByte);
constexpr int kFrameSize = protocol::FrameSize;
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
        case 1:
          plausible = b >= protocol::AddressBase + protocol::FirstAddress &&
                      b <= protocol::AddressBase + protocol::LastAddress;
          break;
        case 2: plausible = b >= protocol::MinColour && b <= protocol::MaxColour; break;
        case 3: plausible = b <= protocol::MaxPlaces >> 8; break;
        case 5: plausible = b == protocol::ZeroByte; break;
        case 6: plausible = b >= protocol::MinBrightness && b <= protocol::MaxBrightness; break;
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
  // The end byte is the finder's to judge: it decides the kind of run.
  for (const protocol::Refused& r : protocol::Decode(w).refusals) {
    if (r.reason != protocol::Refusal::End)
      frame.reasons << r.text;
  }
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
      FoundFrame wrong;
      wrong.kind = FoundFrame::Kind::WrongEnd;
      wrong.bytes = window.toByteArray();
      wrong.reasons = protocol::Decode(window).reasons();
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

QString DescribeFrame(const FoundFrame& frame) {
  const QString bytes = QStringLiteral("[") + HexText(frame.bytes) + QStringLiteral("]");
  if (!frame.valid())
    return QStringLiteral("invalid %1: %2").arg(bytes, frame.reasons.join(QStringLiteral("; ")));
  return QStringLiteral("%1  colour %2 %3  places %4  brightness %5  %6")
      .arg(hexByte(frame.address()), hexByte(frame.colour()), protocol::ColourName(frame.colour()))
      .arg(frame.places())
      .arg(frame.brightness())
      .arg(bytes);
}

}  // namespace board
