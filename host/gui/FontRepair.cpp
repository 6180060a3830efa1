#include "FontRepair.h"

#include <QList>
#include <QtEndian>
#include <algorithm>
#include <optional>
#include <vector>

// Every read of the file goes through Bytes, which checks its bounds: a font
// file is outside input, and a short or odd one must leave start-up as it
// was, with the file registered unchanged.

namespace host {
namespace {

struct Bytes {
  const char* data = nullptr;
  qsizetype size = 0;

  bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at <= size && n <= size - at; }
  std::optional<quint8> u8(qsizetype at) const {
    if (!has(at, 1))
      return std::nullopt;
    return quint8(data[at]);
  }
  std::optional<quint16> u16(qsizetype at) const {
    if (!has(at, 2))
      return std::nullopt;
    return qFromBigEndian<quint16>(data + at);
  }
  std::optional<quint32> u32(qsizetype at) const {
    if (!has(at, 4))
      return std::nullopt;
    return qFromBigEndian<quint32>(data + at);
  }
  Bytes slice(qsizetype at, qsizetype n) const { return has(at, n) ? Bytes{data + at, n} : Bytes{}; }
};

void PutU16(QByteArray& b, quint16 v) {
  b.append(char(v >> 8));
  b.append(char(v & 0xFF));
}

void SetU16(QByteArray& b, qsizetype at, quint16 v) { qToBigEndian<quint16>(v, b.data() + at); }
void SetU32(QByteArray& b, qsizetype at, quint32 v) { qToBigEndian<quint32>(v, b.data() + at); }

void PadTo4(QByteArray& b) {
  while (b.size() % 4)
    b.append('\0');
}

// The sum of big-endian 32-bit words that every table record and the whole
// file are checked with; a short last word counts as zero-padded.
quint32 Checksum(const QByteArray& b) {
  quint32 sum = 0;
  const qsizetype whole = b.size() / 4 * 4;
  for (qsizetype i = 0; i < whole; i += 4)
    sum += qFromBigEndian<quint32>(b.constData() + i);
  quint32 last = 0;
  for (qsizetype i = whole; i < whole + 4; ++i)
    last = (last << 8) | (i < b.size() ? quint8(b[i]) : 0);
  return sum + last;
}

// Point flags of a simple glyph.
constexpr quint8 kOnCurve = 0x01, kXShort = 0x02, kYShort = 0x04, kRepeat = 0x08, kXSame = 0x10, kYSame = 0x20,
                 kOverlap = 0x40;

struct Point {
  qint32 x = 0, y = 0;
  bool on = false;
};

// Views into the file and buffers reused from glyph to glyph: start-up pays
// for this on every glyph of the font, so it allocates once.
struct SimpleGlyph {
  Bytes header;  // contour count and bounding box, kept as they are
  std::vector<quint16> ends;
  Bytes instructions;
  bool overlap = false;  // only meaningful on the first point's flag
  std::vector<quint8> flags;
  std::vector<Point> points;
};

// One axis of the point coordinates: a byte with the sign in the flag, or
// "same as before", or a signed 16-bit delta.
bool ReadDeltas(const Bytes& g, qsizetype& at, const std::vector<quint8>& flags, quint8 shortBit, quint8 sameBit,
                std::vector<Point>& points, bool isX) {
  qint32 v = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    const quint8 f = flags[i];
    if (f & shortBit) {
      const auto d = g.u8(at++);
      if (!d)
        return false;
      v += (f & sameBit) ? qint32(*d) : -qint32(*d);
    } else if (!(f & sameBit)) {
      const auto d = g.u16(at);
      if (!d)
        return false;
      at += 2;
      v += qint16(*d);
    }
    (isX ? points[i].x : points[i].y) = v;
  }
  return true;
}

bool Decode(const Bytes& g, SimpleGlyph& out) {
  const auto count = g.u16(0);
  if (!count || qint16(*count) <= 0 || !g.has(0, 10))
    return false;
  out.header = g.slice(0, 10);
  out.ends.clear();
  qsizetype at = 10;
  for (int c = 0; c < *count; ++c, at += 2) {
    const auto end = g.u16(at);
    if (!end || (!out.ends.empty() && *end <= out.ends.back()))
      return false;
    out.ends.push_back(*end);
  }
  const auto instrLen = g.u16(at);
  if (!instrLen || !g.has(at + 2, *instrLen))
    return false;
  out.instructions = g.slice(at + 2, *instrLen);
  at += 2 + *instrLen;

  const size_t n = size_t(out.ends.back()) + 1;
  out.flags.clear();
  while (out.flags.size() < n) {
    const auto f = g.u8(at++);
    if (!f)
      return false;
    size_t times = 1;
    if (*f & kRepeat) {
      const auto r = g.u8(at++);
      if (!r)
        return false;
      times += *r;
    }
    if (out.flags.size() + times > n)
      return false;
    out.flags.insert(out.flags.end(), times, *f);
  }
  out.overlap = out.flags[0] & kOverlap;
  out.points.resize(n);
  if (!ReadDeltas(g, at, out.flags, kXShort, kXSame, out.points, true) ||
      !ReadDeltas(g, at, out.flags, kYShort, kYSame, out.points, false))
    return false;
  for (size_t i = 0; i < n; ++i)
    out.points[i].on = out.flags[i] & kOnCurve;
  return true;
}

// Empty when a step between neighbours no longer fits the format's 16 bits,
// which only a file with wild coordinates can bring about.
std::optional<QByteArray> Encode(const SimpleGlyph& g) {
  QByteArray flags, xs, ys;
  QList<quint8> perPoint;
  Point prev;
  bool fits = true;
  for (size_t i = 0; i < g.points.size(); ++i) {
    const Point& p = g.points[i];
    quint8 f = p.on ? kOnCurve : 0;
    if (i == 0 && g.overlap)
      f |= kOverlap;
    const auto axis = [&f, &fits](qint32 d, quint8 shortBit, quint8 sameBit, QByteArray& out) {
      if (d == 0) {
        f |= sameBit;
      } else if (d >= -255 && d <= 255) {
        f |= shortBit | (d > 0 ? sameBit : 0);
        out.append(char(d > 0 ? d : -d));
      } else {
        fits = fits && d >= -32768 && d <= 32767;
        PutU16(out, quint16(qint16(d)));
      }
    };
    axis(p.x - prev.x, kXShort, kXSame, xs);
    axis(p.y - prev.y, kYShort, kYSame, ys);
    perPoint.append(f);
    prev = p;
  }
  for (qsizetype i = 0; i < perPoint.size();) {
    qsizetype run = 1;
    while (i + run < perPoint.size() && perPoint[i + run] == perPoint[i] && run < 256)
      ++run;
    if (run > 1) {
      flags.append(char(perPoint[i] | kRepeat));
      flags.append(char(run - 1));
    } else {
      flags.append(char(perPoint[i]));
    }
    i += run;
  }
  if (!fits)
    return std::nullopt;
  QByteArray out(g.header.data, g.header.size);
  for (quint16 e : g.ends)
    PutU16(out, e);
  PutU16(out, quint16(g.instructions.size));
  out.append(g.instructions.data, g.instructions.size);
  out += flags + xs + ys;
  PadTo4(out);
  return out;
}

// Twice the signed area of the polygon through a contour's points, on- and
// off-curve alike, as FreeType judges a glyph's orientation.
double Area(const std::vector<Point>& pts, size_t first, size_t last) {
  double a = 0;
  for (size_t i = first; i <= last; ++i) {
    const Point& p = pts[i];
    const Point& q = pts[i == last ? first : i + 1];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return a;
}

// Turns round each outer contour whose area has the sign opposite to the
// whole glyph's. Contours that lie within another contour's box are holes or
// marks inside a body and may rightly wind the other way, so they stay.
int MendWinding(SimpleGlyph& g) {
  struct Box {
    qint32 x0, y0, x1, y1;
  };
  const size_t contours = g.ends.size();
  if (contours < 2)
    return 0;
  std::vector<double> areas;
  std::vector<Box> boxes;
  areas.reserve(contours);
  boxes.reserve(contours);
  double total = 0;
  for (size_t c = 0; c < contours; ++c) {
    const size_t first = c ? g.ends[c - 1] + 1 : 0, last = g.ends[c];
    Box b{g.points[first].x, g.points[first].y, g.points[first].x, g.points[first].y};
    for (size_t i = first; i <= last; ++i) {
      b.x0 = qMin(b.x0, g.points[i].x), b.x1 = qMax(b.x1, g.points[i].x);
      b.y0 = qMin(b.y0, g.points[i].y), b.y1 = qMax(b.y1, g.points[i].y);
    }
    boxes.push_back(b);
    areas.push_back(Area(g.points, first, last));
    total += areas.back();
  }
  int mended = 0;
  for (size_t c = 0; c < contours; ++c) {
    if (areas[c] == 0 || total == 0 || (areas[c] > 0) == (total > 0))
      continue;
    bool inside = false;
    for (size_t d = 0; d < contours && !inside; ++d)
      inside = d != c && boxes[d].x0 <= boxes[c].x0 && boxes[d].x1 >= boxes[c].x1 && boxes[d].y0 <= boxes[c].y0 &&
               boxes[d].y1 >= boxes[c].y1;
    if (inside)
      continue;
    // A closed contour read backwards from the same first point is the same
    // curve: each off-curve point stays between the same two neighbours.
    const size_t first = c ? g.ends[c - 1] + 1 : 0, last = g.ends[c];
    std::reverse(g.points.begin() + first + 1, g.points.begin() + last + 1);
    ++mended;
  }
  return mended;
}

struct Table {
  quint32 tag;
  QByteArray data;
};

constexpr quint32 Tag(const char (&t)[5]) {
  return quint32(quint8(t[0])) << 24 | quint32(quint8(t[1])) << 16 | quint32(quint8(t[2])) << 8 | quint8(t[3]);
}

}  // namespace

QByteArray RepairContourWinding(const QByteArray& font, int* mended) {
  if (mended)
    *mended = 0;
  const Bytes file{font.constData(), font.size()};
  const auto version = file.u32(0);
  const auto numTables = file.u16(4);
  if (!version || (*version != 0x00010000 && *version != Tag("true")) || !numTables)
    return {};

  // Tables of a real font do not overlap, so together they are no longer
  // than the file; a directory claiming more would only make copies.
  QList<Table> tables;
  Table *head = nullptr, *maxp = nullptr, *loca = nullptr, *glyf = nullptr;
  qsizetype claimed = 0;
  for (int i = 0; i < *numTables; ++i) {
    const qsizetype rec = 12 + 16 * qsizetype(i);
    const auto tag = file.u32(rec), offset = file.u32(rec + 8), length = file.u32(rec + 12);
    if (!tag || !offset || !length || !file.has(*offset, *length))
      return {};
    claimed += *length;
    if (claimed > file.size)
      return {};
    tables.append({*tag, QByteArray(file.data + *offset, *length)});
  }
  for (Table& t : tables) {
    if (t.tag == Tag("head"))
      head = &t;
    if (t.tag == Tag("maxp"))
      maxp = &t;
    if (t.tag == Tag("loca"))
      loca = &t;
    if (t.tag == Tag("glyf"))
      glyf = &t;
  }
  if (!head || !maxp || !loca || !glyf)
    return {};
  const Bytes headBytes{head->data.constData(), head->data.size()};
  const auto magic = headBytes.u32(12);
  const auto locFormat = headBytes.u16(50), dataFormat = headBytes.u16(52);
  const auto numGlyphs = Bytes{maxp->data.constData(), maxp->data.size()}.u16(4);
  if (!magic || *magic != 0x5F0F3CF5 || !locFormat || *locFormat > 1 || !dataFormat || *dataFormat != 0 ||
      !numGlyphs)
    return {};

  const bool longLoca = *locFormat == 1;
  const Bytes locaBytes{loca->data.constData(), loca->data.size()};
  const Bytes glyfBytes{glyf->data.constData(), glyf->data.size()};
  QList<quint32> offsets;
  for (int i = 0; i <= *numGlyphs; ++i) {
    std::optional<quint32> o = locaBytes.u32(qsizetype(i) * 4);
    if (!longLoca) {
      const auto word = locaBytes.u16(qsizetype(i) * 2);
      o = word ? std::optional<quint32>(quint32(*word) * 2) : std::nullopt;
    }
    if (!o || *o > quint32(glyf->data.size()) || (!offsets.isEmpty() && *o < offsets.last()))
      return {};
    offsets.append(*o);
  }

  QByteArray newGlyf;
  newGlyf.reserve(glyf->data.size() + 1024);
  QList<quint32> newOffsets;
  newOffsets.reserve(offsets.size());
  SimpleGlyph simple;
  int total = 0;
  for (int i = 0; i < *numGlyphs; ++i) {
    newOffsets.append(quint32(newGlyf.size()));
    const Bytes g = glyfBytes.slice(offsets[i], offsets[i + 1] - offsets[i]);
    // A glyph of one contour has nothing to wind against; composites (a
    // negative count) are left as they are.
    const auto contours = g.u16(0);
    if (contours && qint16(*contours) > 1) {
      if (!Decode(g, simple))
        return {};
      // Hinting instructions may name points by number; a glyph that has
      // them is left alone rather than have its points renumbered.
      const int n = simple.instructions.size == 0 ? MendWinding(simple) : 0;
      if (n > 0) {
        const auto encoded = Encode(simple);
        if (!encoded)
          return {};
        newGlyf += *encoded;
        total += n;
        continue;
      }
    }
    newGlyf.append(g.data, g.size);
  }
  newOffsets.append(quint32(newGlyf.size()));
  if (total == 0)
    return {};

  // Short offsets count words up to 0x1FFFE bytes; a table grown past that
  // needs long ones. (Glyphs copied from a short table have even lengths,
  // and mended ones are padded to four, so every offset stays even.)
  const bool wantLong = longLoca || newGlyf.size() > 0x1FFFE;
  QByteArray newLoca;
  for (quint32 o : newOffsets) {
    if (wantLong) {
      PutU16(newLoca, quint16(o >> 16));
      PutU16(newLoca, quint16(o));
    } else {
      PutU16(newLoca, quint16(o / 2));
    }
  }
  glyf->data = newGlyf;
  loca->data = newLoca;
  SetU16(head->data, 50, wantLong ? 1 : 0);
  SetU32(head->data, 8, 0);  // checkSumAdjustment, set below once the file is whole

  // The directory as it was (same tables, same order), the tables laid out
  // one after another on four-byte boundaries, every checksum computed anew.
  // The file's sum is that of the directory plus each table's, as every
  // table starts on a word and is padded with zeros.
  QByteArray out(font.constData(), 12 + 16 * qsizetype(*numTables));
  out.reserve(font.size() + newGlyf.size() - glyf->data.size() + newLoca.size() + 4 * tables.size());
  qsizetype headAt = -1;
  quint32 tableSums = 0;
  for (int i = 0; i < tables.size(); ++i) {
    const Table& t = tables[i];
    const qsizetype rec = 12 + 16 * qsizetype(i);
    if (&t == head)
      headAt = out.size();
    const quint32 sum = Checksum(t.data);
    tableSums += sum;
    SetU32(out, rec + 4, sum);
    SetU32(out, rec + 8, quint32(out.size()));
    SetU32(out, rec + 12, quint32(t.data.size()));
    out += t.data;
    PadTo4(out);
  }
  SetU32(out, headAt + 8, 0xB1B0AFBAu - (Checksum(out.left(12 + 16 * qsizetype(*numTables))) + tableSums));
  if (mended)
    *mended = total;
  return out;
}

}  // namespace host
