// A window's definition: the saved properties of its controls, one property
// bag per control name, kept as a small JSON text resource in the repository
// and read when the window is created.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "host/gui/PropertyBag.h"

namespace host {

class WindowDefinition {
 public:
  // A definition that cannot be read or parsed is empty: every control then
  // loads its defaults. errorText, when given, says why.
  static WindowDefinition fromJson(const QByteArray& json, QString* errorText = nullptr);
  static WindowDefinition load(const QString& resourcePath, QString* errorText = nullptr);

  QByteArray toJson() const;

  PropertyBag bag(const QString& controlName) const { return m_bags.value(controlName); }
  void setBag(const QString& controlName, const PropertyBag& bag) { m_bags.insert(controlName, bag); }
  QStringList controls() const { return m_bags.keys(); }

 private:
  QMap<QString, PropertyBag> m_bags;
};

}  // namespace host
