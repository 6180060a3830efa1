#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRawFont>
#include <QTest>
#include <QtEndian>

#include "host/gui/Font.h"
#include "host/gui/FontRepair.h"

using namespace host;

namespace {

const char kTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";

struct Pt {
  int x, y;
  bool on;
  bool operator==(const Pt&) const = default;
};
using Contour = QList<Pt>;

quint16 U16(const QByteArray& b, qsizetype at) { return qFromBigEndian<quint16>(b.constData() + at); }
quint32 U32(const QByteArray& b, qsizetype at) { return qFromBigEndian<quint32>(b.constData() + at); }
void Put16(QByteArray& b, int v) {
  b.append(char((v >> 8) & 0xFF));
  b.append(char(v & 0xFF));
}
void Put32(QByteArray& b, quint32 v) {
  Put16(b, int(v >> 16));
  Put16(b, int(v & 0xFFFF));
}

// A simple glyph in the plainest encoding: one flag per point, every delta
// as a 16-bit word, so the rewriter's own compact encoding is not assumed.
QByteArray SimpleGlyph(const QList<Contour>& contours, int align = 4) {
  QByteArray g;
  Put16(g, int(contours.size()));
  for (int i = 0; i < 4; ++i)
    Put16(g, 0);  // box: not read by the rewriter
  int end = -1;
  for (const Contour& c : contours)
    Put16(g, end += int(c.size()));
  Put16(g, 0);  // no instructions
  QByteArray xs, ys;
  Pt prev{0, 0, true};
  for (const Contour& c : contours)
    for (const Pt& p : c) {
      g.append(char(p.on ? 1 : 0));
      Put16(xs, p.x - prev.x);
      Put16(ys, p.y - prev.y);
      prev = p;
    }
  g += xs + ys;
  while (g.size() % align)
    g.append('\0');
  return g;
}

// Reads a simple glyph back, every flag form included.
QList<Contour> ReadGlyph(const QByteArray& g) {
  const int n = qint16(U16(g, 0));
  QList<int> ends;
  for (int c = 0; c < n; ++c)
    ends.append(U16(g, 10 + 2 * c));
  qsizetype at = 10 + 2 * n;
  at += 2 + U16(g, at);
  const int points = ends.last() + 1;
  QList<quint8> flags;
  while (flags.size() < points) {
    const quint8 f = quint8(g[at++]);
    const int times = (f & 8) ? 1 + quint8(g[at++]) : 1;
    for (int k = 0; k < times; ++k)
      flags.append(f);
  }
  QList<int> xs, ys;
  for (int axis = 0; axis < 2; ++axis) {
    const quint8 shortBit = axis ? 4 : 2, sameBit = axis ? 0x20 : 0x10;
    int v = 0;
    for (quint8 f : flags) {
      if (f & shortBit)
        v += (f & sameBit) ? quint8(g[at++]) : -quint8(g[at++]);
      else if (!(f & sameBit))
        v += qint16(U16(g, at)), at += 2;
      (axis ? ys : xs).append(v);
    }
  }
  QList<Contour> out;
  for (int c = 0, i = 0; c < n; ++c) {
    Contour k;
    for (; i <= ends[c]; ++i)
      k.append({xs[i], ys[i], bool(flags[i] & 1)});
    out.append(k);
  }
  return out;
}

// Same first point, the rest backwards.
Contour Reversed(Contour c) {
  std::reverse(c.begin() + 1, c.end());
  return c;
}

struct Font {
  QByteArray bytes;
  QMap<QByteArray, QByteArray> tables;
  QList<QByteArray> glyphs;
  bool longLoca = false;
};

QByteArray TableOf(const QByteArray& f, const char* tag) {
  for (int i = 0; i < U16(f, 4); ++i) {
    const qsizetype rec = 12 + 16 * i;
    if (f.mid(rec, 4) == tag)
      return f.mid(U32(f, rec + 8), U32(f, rec + 12));
  }
  return {};
}

quint32 Sum(const QByteArray& b) {
  quint32 s = 0;
  for (qsizetype i = 0; i < b.size(); i += 4) {
    QByteArray w = b.mid(i, 4);
    w.resize(4, '\0');
    s += U32(w, 0);
  }
  return s;
}

// A font of just the tables the rewriter reads, with a last table after
// 'glyf' so that moving offsets shows.
QByteArray MakeFont(const QList<QByteArray>& glyphs, bool longLoca) {
  QByteArray glyf, loca;
  for (const QByteArray& g : glyphs) {
    longLoca ? Put32(loca, quint32(glyf.size())) : Put16(loca, int(glyf.size() / 2));
    glyf += g;
  }
  longLoca ? Put32(loca, quint32(glyf.size())) : Put16(loca, int(glyf.size() / 2));
  QByteArray head(54, '\0');
  qToBigEndian<quint32>(0x00010000, head.data());
  qToBigEndian<quint32>(0x5F0F3CF5, head.data() + 12);
  qToBigEndian<quint16>(longLoca ? 1 : 0, head.data() + 50);
  QByteArray maxp(6, '\0');
  qToBigEndian<quint32>(0x00005000, maxp.data());
  qToBigEndian<quint16>(quint16(glyphs.size()), maxp.data() + 4);
  const QList<QPair<QByteArray, QByteArray>> tables = {
      {"glyf", glyf}, {"head", head}, {"loca", loca}, {"maxp", maxp}, {"zzzz", QByteArray("tail")}};
  QByteArray f;
  Put32(f, 0x00010000);
  Put16(f, int(tables.size()));
  Put16(f, 64), Put16(f, 2), Put16(f, 16);
  qsizetype at = 12 + 16 * tables.size();
  QByteArray data;
  for (const auto& [tag, t] : tables) {
    f += tag;
    Put32(f, Sum(t)), Put32(f, quint32(at + data.size())), Put32(f, quint32(t.size()));
    data += t;
    while (data.size() % 4)
      data.append('\0');
  }
  return f + data;
}

// What is wrong with a font's table directory, or nothing: every table in
// bounds on a four-byte boundary with its checksum right, and the whole file
// summing to the format's constant.
QString DirectoryProblem(const QByteArray& f) {
  if (f.size() < 12 || f.size() < 12 + 16 * qsizetype(U16(f, 4)))
    return QStringLiteral("no room for the directory");
  for (int i = 0; i < U16(f, 4); ++i) {
    const qsizetype rec = 12 + 16 * i;
    const QByteArray tag = f.mid(rec, 4);
    const quint32 offset = U32(f, rec + 8), length = U32(f, rec + 12);
    if (offset % 4 != 0 || offset > quint32(f.size()) || length > quint32(f.size()) - offset)
      return QStringLiteral("table %1 out of bounds").arg(QString::fromLatin1(tag));
    QByteArray table = f.mid(offset, length);
    if (tag == "head" && table.size() >= 12)
      table.replace(8, 4, QByteArray(4, '\0'));  // its own checksum leaves out the file's
    if (U32(f, rec + 4) != Sum(table))
      return QStringLiteral("table %1 checksum wrong").arg(QString::fromLatin1(tag));
  }
  if (Sum(f) != 0xB1B0AFBAu)
    return QStringLiteral("file checksum wrong");
  return {};
}

QByteArray GlyphOf(const QByteArray& font, int index) {
  const QByteArray loca = TableOf(font, "loca"), glyf = TableOf(font, "glyf");
  const bool isLong = U16(TableOf(font, "head"), 50) == 1;
  const auto at = [&](int i) { return isLong ? U32(loca, 4 * i) : 2u * U16(loca, 2 * i); };
  return glyf.mid(at(index), at(index + 1) - at(index));
}

// Outlines in font units, y up; positive area is counter-clockwise.
const Contour kBody = {{0, 0, true}, {1000, 0, true}, {1000, 1000, true}, {500, 1200, false}, {0, 1000, true}};
const Contour kMarkAgainst = {{300, 1300, true}, {400, 1500, false}, {700, 1500, true}, {700, 1300, true}};
const Contour kHole = {{200, 200, true}, {200, 800, true}, {800, 800, true}, {800, 200, true}};
// Steps of 30000 units are each fine; read backwards, the first step is 60000.
const Contour kFarMark = {{2000, 0, true}, {32000, 10, true}, {62000, 0, true}};

}  // namespace

class TestFontRepair : public QObject {
  Q_OBJECT
 private slots:
  void rewritesOnlyContoursAgainstTheirGlyph_data() {
    QTest::addColumn<bool>("longLoca");
    QTest::newRow("short offsets") << false;
    QTest::newRow("long offsets") << true;
  }
  void rewritesOnlyContoursAgainstTheirGlyph() {
    QFETCH(bool, longLoca);
    QByteArray composite;
    Put16(composite, -1);
    composite += QByteArray(8, '\0') + QByteArray::fromHex("0002 0001 0000");
    composite.resize(20, '\0');
    const QList<QByteArray> glyphs = {
        QByteArray(),                                  // empty, as .notdef may be
        SimpleGlyph({kMarkAgainst, kBody}),            // a breve on a body, wound apart
        SimpleGlyph({kBody, kHole}),                   // a counter: rightly the other way
        composite,                                     // left as stored
        SimpleGlyph({kBody, Reversed(kMarkAgainst)}),  // already right
    };
    const QByteArray in = MakeFont(glyphs, longLoca);
    int mended = -1;
    const QByteArray out = RepairContourWinding(in, &mended);
    QCOMPARE(mended, 1);
    QVERIFY(!out.isEmpty());

    // The mended glyph: its mark read backwards from the same first point,
    // its body as it was; the others byte for byte.
    QCOMPARE(ReadGlyph(GlyphOf(out, 1)), (QList<Contour>{Reversed(kMarkAgainst), kBody}));
    QCOMPARE(GlyphOf(out, 0), QByteArray());
    for (int i : {2, 3, 4})
      QCOMPARE(GlyphOf(out, i), glyphs[i]);
    QCOMPARE(U16(TableOf(out, "head"), 50), longLoca ? 1 : 0);
    QCOMPARE(TableOf(out, "zzzz"), QByteArray("tail"));

    for (const char* tag : {"glyf", "head", "loca", "maxp", "zzzz"})
      QVERIFY2(!TableOf(out, tag).isEmpty(), tag);
    QCOMPARE(DirectoryProblem(out), QString());

    // A second pass finds nothing left to mend.
    QCOMPARE(RepairContourWinding(out, &mended), QByteArray());
    QCOMPARE(mended, 0);
  }

  void switchesToLongOffsetsWhenGlyphsOutgrowShortOnes() {
    // Every step longer than a byte and no three like flags in a row, so the
    // mended glyph takes as many bytes as this plain form; stored on a two-byte
    // boundary it grows by two when laid on four. A filler after it brings
    // 'glyf' to the last length short offsets can count.
    const Contour body = {{300, 300, true}, {2000, 700, false}, {1600, 2000, true}};
    const Contour mark = {{3000, 3000, false}, {3300, 4000, true}, {4000, 3300, false}};
    const QByteArray mendMe = SimpleGlyph({body, mark}, 2);
    QCOMPARE(mendMe.size() % 4, 2);
    QByteArray filler;
    Put16(filler, -1);
    filler.resize(0x1FFFE - mendMe.size(), '\0');
    int mended = 0;
    const QByteArray out = RepairContourWinding(MakeFont({mendMe, filler}, false), &mended);
    QCOMPARE(mended, 1);
    QCOMPARE(TableOf(out, "glyf").size(), 0x20000);
    QCOMPARE(U16(TableOf(out, "head"), 50), 1);
    QCOMPARE(TableOf(out, "glyf").size(), 0x20000);
    QCOMPARE(ReadGlyph(GlyphOf(out, 0)), (QList<Contour>{body, Reversed(mark)}));
    QCOMPARE(GlyphOf(out, 1), filler);
  }

  void leavesAFileItCannotReadAsItIs_data() {
    QTest::addColumn<QByteArray>("font");
    const QByteArray good = MakeFont({SimpleGlyph({kMarkAgainst, kBody})}, false);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("collection") << QByteArray("ttcf") + good.mid(4);
    QByteArray noGlyf = good;
    noGlyf.replace(12, 4, "glyg");
    QTest::newRow("no glyf table") << noGlyf;
    QByteArray past = good;
    qToBigEndian<quint32>(quint32(good.size()), past.data() + 12 + 8);  // glyf starts at the end
    QTest::newRow("table past the end") << past;
    QByteArray overlapping = good;  // the last table claims the whole file
    qToBigEndian<quint32>(0, overlapping.data() + 12 + 4 * 16 + 8);
    qToBigEndian<quint32>(quint32(good.size()), overlapping.data() + 12 + 4 * 16 + 12);
    QTest::newRow("tables overlapping") << overlapping;
    QTest::newRow("no instructions room") << MakeFont({SimpleGlyph({kMarkAgainst, kBody}).left(14)}, false);
    QTest::newRow("step too long for 16 bits") << MakeFont({SimpleGlyph({kBody, kFarMark})}, false);
    QByteArray hinted = SimpleGlyph({kMarkAgainst, kBody});
    qToBigEndian<quint16>(0, hinted.data() + 14);  // instruction length 0 -> 2
    hinted.insert(16, QByteArray::fromHex("b000"));
    hinted[15] = 2;
    while (hinted.size() % 4)
      hinted.append('\0');
    QTest::newRow("hinted glyph") << MakeFont({hinted}, false);
  }
  void leavesAFileItCannotReadAsItIs() {
    QFETCH(QByteArray, font);
    int mended = -1;
    QCOMPARE(RepairContourWinding(font, &mended), QByteArray());
    QCOMPARE(mended, 0);
  }

  // Every cut and many damaged copies of a small font and of the real one:
  // whatever comes back, nothing is read out of bounds (the sanitizer build
  // watches), and a result is a whole font in which a second pass finds
  // nothing left to mend.
  void survivesTruncatedAndDamagedFiles() {
    QList<QByteArray> seeds = {MakeFont({QByteArray(), SimpleGlyph({kMarkAgainst, kBody})}, false)};
    QFile real(QString::fromLatin1(kTahoma));
    if (real.open(QIODevice::ReadOnly))
      seeds.append(real.readAll());
    QRandomGenerator rng(11);
    for (const QByteArray& seed : seeds) {
      const int step = seed.size() > 4096 ? 97 : 1;
      for (qsizetype n = 0; n < seed.size(); n += step)
        RepairContourWinding(seed.left(n));
      for (int round = 0; round < (seed.size() > 4096 ? 200 : 2000); ++round) {
        QByteArray d = seed;
        for (int k = 0; k < 4; ++k) {
          // Damage the directory and the outlines most: that is what steers reads.
          const qsizetype span = rng.bounded(2) ? qMin<qsizetype>(d.size(), 400) : d.size();
          d[rng.bounded(int(span))] = char(rng.bounded(256));
        }
        const QByteArray out = RepairContourWinding(d);
        if (out.isEmpty())
          continue;
        QCOMPARE(DirectoryProblem(out), QString());
        int again = -1;
        QCOMPARE(RepairContourWinding(out, &again), QByteArray());
        QCOMPARE(again, 0);
      }
    }
  }

  // Of the real font, only the glyphs with a contour against their glyph
  // change, and those keep the area they cover; all other outlines, Latin
  // and Cyrillic, come out exactly as before.
  void realFontChangesOnlyTheGlyphsItMends() {
    QFile file(QString::fromLatin1(kTahoma));
    if (!file.open(QIODevice::ReadOnly))
      QSKIP("fonts-wine is not installed: no Tahoma to mend");
    const QByteArray original = file.readAll();
    int mended = 0;
    const QByteArray repaired = RepairContourWinding(original, &mended);
    QVERIFY(!repaired.isEmpty());
    const QRawFont before(original, 64), after(repaired, 64);
    QVERIFY(before.isValid() && after.isValid());
    const auto glyph = [](const QRawFont& f, char32_t c) {
      return f.glyphIndexesForString(QString::fromUcs4(&c, 1)).value(0);
    };
    QStringList changed;
    for (char32_t c = 0x20; c < 0x500; ++c) {
      const quint32 g = glyph(before, c);
      if (!g)
        continue;
      QCOMPARE(glyph(after, c), g);
      const QPainterPath a = before.pathForGlyph(g), b = after.pathForGlyph(g);
      if (a == b)
        continue;
      changed << QString::asprintf("%04X", unsigned(c));
      // Same ink at 64 px, non-zero filling.
      QImage ia(80, 80, QImage::Format_Grayscale8), ib = ia;
      ia.fill(Qt::white), ib.fill(Qt::white);
      const auto fill = [](QImage& img, QPainterPath path) {
        QPainter p(&img);
        path.setFillRule(Qt::WindingFill);
        p.translate(8, 70);
        p.fillPath(path, Qt::black);
      };
      fill(ia, a), fill(ib, b);
      QCOMPARE(ib, ia);
    }
    // Й й Ы Ѝ ѝ are the simple glyphs with a mark wound against the body.
    // Ő ő Ű ű are composites here: a base letter and an accent glyph, each
    // consistent in itself, so they are not this rewriter's to touch.
    QCOMPARE(changed, QStringList({"040D", "0419", "042B", "0439", "045D"}));
    QCOMPARE(mended, int(changed.size()));
  }

  // The pick lists' font: the breve of й must come out whole and dark above
  // the x-height, within the letter's own columns.
  void breveOfShortIIsDarkInBoldText() {
    if (!QFile::exists(QString::fromLatin1(kTahoma)))
      QSKIP("fonts-wine is not installed: no Tahoma to mend");
    RegisterBundledFonts();
    host::Font listFont;
    listFont.Name = QStringLiteral("Tahoma");
    listFont.Size = 9.75;
    listFont.Bold = true;
    const QFont font = listFont.qfont();
    const QFontMetrics fm(font);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Tahoma"));
    const QString word = QStringLiteral("Синий");
    const int baseline = 30;
    QImage img(120, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      p.setFont(font);
      p.setPen(Qt::black);
      p.drawText(QPoint(10, baseline), word);
    }
    const int left = 10 + fm.horizontalAdvance(word.left(4)), right = 10 + fm.horizontalAdvance(word);
    int darkest = 255;
    for (int y = 0; y < baseline - fm.xHeight(); ++y)
      for (int x = left; x < right; ++x)
        darkest = qMin(darkest, qGray(img.pixel(x, y)));
    QVERIFY2(darkest <= 80, qPrintable(QStringLiteral("darkest breve pixel %1").arg(darkest)));
  }
};

QTEST_MAIN(TestFontRepair)
#include "tst_fontrepair.moc"
