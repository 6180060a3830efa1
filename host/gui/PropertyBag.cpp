/*
 * Holds named values, carries them to and from JSON and converts them on reading. WriteProperty
 * asks Equal whether a value differs from its default, so Equal's notion of sameness settles what
 * toJson puts out. toJsonValue and fromJsonValue form a pair: the one-key objects "font" and
 * "picture" that the first writes are what the second looks for, so a change to one needs the same
 * change in the other. The numeric conversions share numberOf, which fixes how booleans and text
 * count as numbers.
 */
#include "PropertyBag.h"

#include <QBuffer>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace host {
namespace {

// Bool counts as a number here, so code that must treat it differently has to test for Bool before
// calling this.
bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
  }
}

// A number as the host sees it; True is -1.
double numberOf(const QVariant& v, const char* type) {
  if (v.typeId() == QMetaType::Bool)
    return v.toBool() ? -1.0 : 0.0;
  if (isNumber(v))
    return v.toDouble();
  if (v.typeId() == QMetaType::QString) {
    // Text may have blanks around it and any letter case: " true " gives -1. Other text has to
    // parse as a number with a decimal point whatever the locale, so "1.5" passes and "1,5"
    // throws.
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
      return -1.0;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
      return 0.0;
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (ok)
      return d;
  }
  throw PropertyTypeError(QStringLiteral("Type mismatch: cannot convert to %1").arg(QLatin1String(type)));
}

// Rounds first and checks the range afterwards: for a 16-bit target 32767.4 becomes 32767 and
// fits, while 32767.5 becomes 32768 and throws.
qint64 wholeNumber(const QVariant& v, const char* type, qint64 lo, qint64 hi) {
  const double d = numberOf(v, type);
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4; std::lround would give 3 and 4.
  const double r = std::nearbyint(d);  // the host rounds halves to even
  // Not-a-number fails both range comparisons, so it needs the isfinite test to be stopped before
  // the cast, whose result would be undefined.
  if (!std::isfinite(r) || r < static_cast<double>(lo) || r > static_cast<double>(hi))
    throw PropertyTypeError(QStringLiteral("Overflow converting to %1").arg(QLatin1String(type)));
  return static_cast<qint64>(r);
}

QString pictureToBase64(const Picture& p) {
  if (!p.hasImage())
    return QString();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  p.image().save(&buffer, "PNG");
  return QString::fromLatin1(png.toBase64());
}

// Fonts and pictures are wrapped in an object with a single key, which keeps a picture's base64
// text distinct from an ordinary string. A null reference is written as JSON null under that key,
// so "none" survives as a stored value.
QJsonValue toJsonValue(const QVariant& v) {
  if (v.typeId() == qMetaTypeId<FontRef>()) {
    const FontRef f = v.value<FontRef>();
    if (!f)
      return QJsonObject{{QStringLiteral("font"), QJsonValue::Null}};
    return QJsonObject{{QStringLiteral("font"), QJsonObject{{QStringLiteral("Name"), f->Name},
                                                            {QStringLiteral("Size"), f->Size},
                                                            {QStringLiteral("Bold"), f->Bold},
                                                            {QStringLiteral("Italic"), f->Italic},
                                                            {QStringLiteral("Underline"), f->Underline},
                                                            {QStringLiteral("Strikethrough"), f->Strikethrough},
                                                            {QStringLiteral("Charset"), f->Charset}}}};
  }
  if (v.typeId() == qMetaTypeId<PictureRef>()) {
    const PictureRef p = v.value<PictureRef>();
    if (!p)
      return QJsonObject{{QStringLiteral("picture"), QJsonValue::Null}};
    return QJsonObject{{QStringLiteral("picture"), pictureToBase64(*p)}};
  }
  // Comes before the isNumber branch so that a boolean stays a JSON boolean and reads back as one.
  if (v.typeId() == QMetaType::Bool)
    return v.toBool();
  if (isNumber(v))
    return v.toDouble();
  return v.toString();
}

QVariant fromJsonValue(const QJsonValue& j) {
  if (j.isBool())
    return j.toBool();
  if (j.isDouble()) {
    const double d = j.toDouble();
    // JSON has a single number type, so whole values return as qlonglong: a stored double 3.0
    // comes back as the integer 3, which Equal still treats as the same. The limit lies just under
    // 2^53 (about 9.007e15), below which a double holds each whole number exactly.
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
      return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(d));
    return d;
  }
  if (j.isString())
    return j.toString();
  if (j.isObject()) {
    const QJsonObject o = j.toObject();
    if (o.contains(QLatin1String("font"))) {
      const QJsonValue fv = o.value(QLatin1String("font"));
      // A null font is still a valid QVariant, so fromJson stores it, unlike the invalid one
      // returned at the end.
      if (!fv.isObject())
        return FontValue(nullptr);
      const QJsonObject fo = fv.toObject();
      auto f = std::make_shared<Font>();
      // A missing Name or Size keeps what a new Font starts with; missing flags become false and a
      // missing Charset 0.
      f->Name = fo.value(QLatin1String("Name")).toString(f->Name);
      f->Size = fo.value(QLatin1String("Size")).toDouble(f->Size);
      f->Bold = fo.value(QLatin1String("Bold")).toBool();
      f->Italic = fo.value(QLatin1String("Italic")).toBool();
      f->Underline = fo.value(QLatin1String("Underline")).toBool();
      f->Strikethrough = fo.value(QLatin1String("Strikethrough")).toBool();
      f->Charset = fo.value(QLatin1String("Charset")).toInt();
      return FontValue(f);
    }
    if (o.contains(QLatin1String("picture"))) {
      const QJsonValue pv = o.value(QLatin1String("picture"));
      // Null means no picture object, whereas text that decodes to no bytes gives an object
      // without an image.
      if (pv.isNull())
        return PictureValue(nullptr);
      const QByteArray data = QByteArray::fromBase64(pv.toString().toLatin1());
      if (data.isEmpty())
        return PictureValue(std::make_shared<Picture>());
      QImage image;
      image.loadFromData(data, "PNG");
      // A damaged picture loads as an empty one rather than failing the window.
      return PictureValue(std::make_shared<Picture>(image));
    }
  }
  return QVariant();  // anything else counts as not stored
}

}  // namespace

PropertyTypeError::PropertyTypeError(const QString& what) : std::runtime_error(what.toStdString()) {}

QVariant FontValue(const FontRef& f) { return QVariant::fromValue(f); }
QVariant PictureValue(const PictureRef& p) { return QVariant::fromValue(p); }

// Fonts compare by content and numbers by value across types, so an Int 5 equals a Double 5.0 and
// True equals -1. The text "5" does not equal the number 5.
bool PropertyBag::Equal(const QVariant& a, const QVariant& b) {
  const int fontId = qMetaTypeId<FontRef>();
  const int pictureId = qMetaTypeId<PictureRef>();
  // One side being a font is enough to enter, so a font against any other type, an invalid value
  // included, is unequal.
  if (a.typeId() == fontId || b.typeId() == fontId) {
    if (a.typeId() != b.typeId())
      return false;
    const FontRef fa = a.value<FontRef>(), fb = b.value<FontRef>();
    return fa == fb || (fa && fb && *fa == *fb);
  }
  if (a.typeId() == pictureId || b.typeId() == pictureId) {
    if (a.typeId() != b.typeId())
      return false;
    // Pictures equal only as the same object (or both none).
    return a.value<PictureRef>() == b.value<PictureRef>();
  }
  if (isNumber(a) && isNumber(b))
    return numberOf(a, "number") == numberOf(b, "number");
  // An invalid value equals only another invalid one. WriteProperty called without a default
  // therefore stores any valid value.
  if (!a.isValid() || !b.isValid())
    return a.isValid() == b.isValid();
  return a.typeId() == b.typeId() && a == b;
}

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const {
  const auto it = m_values.constFind(name);
  return it == m_values.constEnd() ? defaultValue : it.value();
}

void PropertyBag::WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue) {
  if (Equal(value, defaultValue))
    m_values.remove(name);
  else
    m_values.insert(name, value);
}

QJsonObject PropertyBag::toJson() const {
  QJsonObject out;
  for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
    out.insert(it.key(), toJsonValue(it.value()));
  return out;
}

// Fills the map directly instead of through WriteProperty, since defaults are not known here; a
// stored value that matches a default stays until it is written again.
PropertyBag PropertyBag::fromJson(const QJsonObject& object) {
  PropertyBag bag;
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    const QVariant v = fromJsonValue(it.value());
    if (v.isValid())
      bag.m_values.insert(it.key(), v);
  }
  return bag;
}

// No rounding takes place: 0.4 is true here, although ToLong turns it into 0.
bool ToBoolean(const QVariant& v) { return numberOf(v, "Boolean") != 0.0; }

qint32 ToLong(const QVariant& v) {
  return static_cast<qint32>(
      wholeNumber(v, "Long", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

qint16 ToInteger(const QVariant& v) {
  return static_cast<qint16>(
      wholeNumber(v, "Integer", std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

// Bool goes first because QVariant would spell it in lower case. An invalid value throws here,
// while ToFont and ToPicture turn it into null.
QString ToString(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool)
    return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  if (v.typeId() == QMetaType::QString)
    return v.toString();
  if (isNumber(v))
    return v.toString();
  throw PropertyTypeError(QStringLiteral("Type mismatch: cannot convert to String"));
}

// An invalid value, which ReadProperty returns for an absent name without a default, reads as no
// font.
FontRef ToFont(const QVariant& v) {
  if (v.typeId() == qMetaTypeId<FontRef>())
    return v.value<FontRef>();
  if (!v.isValid())
    return nullptr;
  throw PropertyTypeError(QStringLiteral("Type mismatch: not a font object"));
}

PictureRef ToPicture(const QVariant& v) {
  if (v.typeId() == qMetaTypeId<PictureRef>())
    return v.value<PictureRef>();
  if (!v.isValid())
    return nullptr;
  throw PropertyTypeError(QStringLiteral("Type mismatch: not a picture object"));
}

}  // namespace host
