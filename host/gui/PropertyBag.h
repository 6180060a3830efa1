// The property bag the host keeps for each control of a window definition.
// Values are QVariants holding bool, a number, QString, FontRef or PictureRef.
// The To* helpers convert a stored value to a property's type the way the
// host does and throw PropertyTypeError when it cannot.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>
#include <stdexcept>

#include "host/gui/Font.h"
#include "host/gui/Picture.h"

Q_DECLARE_METATYPE(host::FontRef)
Q_DECLARE_METATYPE(host::PictureRef)

namespace host {

class PropertyTypeError : public std::runtime_error {
 public:
  explicit PropertyTypeError(const QString& what);
};

class PropertyBag {
 public:
  // The stored value, or defaultValue when none is stored.
  QVariant ReadProperty(const QString& name, const QVariant& defaultValue = QVariant()) const;
  // Stores the value; a value equal to defaultValue is left out (and an
  // earlier one removed), so defaults never reach the definition.
  void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue = QVariant());

  bool contains(const QString& name) const { return m_values.contains(name); }
  QStringList names() const { return m_values.keys(); }
  bool isEmpty() const { return m_values.isEmpty(); }

  // Fonts and pictures as JSON objects, pictures as base64 PNG ("" = empty).
  QJsonObject toJson() const;
  static PropertyBag fromJson(const QJsonObject& object);

  static bool Equal(const QVariant& a, const QVariant& b);

 private:
  QMap<QString, QVariant> m_values;
};

// Conversions of a stored value to a property's type.
bool ToBoolean(const QVariant& v);    // True = any nonzero number, "True"
qint32 ToLong(const QVariant& v);     // 32-bit; out of range throws
qint16 ToInteger(const QVariant& v);  // 16-bit; out of range throws
QString ToString(const QVariant& v);
FontRef ToFont(const QVariant& v);        // a font object (or none)
PictureRef ToPicture(const QVariant& v);  // a picture object (or none)

QVariant FontValue(const FontRef& f);
QVariant PictureValue(const PictureRef& p);

}  // namespace host
