// What the host gives a control of our own making: ambient values of the
// containing window, the persistence calls (InitProperties, ReadProperties,
// WriteProperties) and PropertyChanged.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "host/gui/Font.h"
#include "host/gui/PropertyBag.h"

namespace host {

// The containing window's ambient values. Changing one tells every control
// placed with it the property's name.
class AmbientProperties : public QObject {
  Q_OBJECT
 public:
  explicit AmbientProperties(QObject* parent = nullptr);

  FontRef Font() const { return m_font; }
  void setFont(FontRef font);
  bool UserMode() const { return m_userMode; }
  void setUserMode(bool on);
  bool DisplayAsDefault() const { return m_displayAsDefault; }
  void setDisplayAsDefault(bool on);

 signals:
  void ambientChanged(const QString& name);

 private:
  FontRef m_font;
  bool m_userMode = true;  // no designer here: the system always runs
  bool m_displayAsDefault = false;
};

class UserControl : public QWidget {
  Q_OBJECT
 public:
  explicit UserControl(QWidget* parent = nullptr);

  // The container's ambient values; nullptr until the control is placed
  // (and once the container's values are gone), when reading them fails and
  // callers take their documented fallback.
  AmbientProperties* Ambient() const { return m_ambient.data(); }
  void setAmbient(AmbientProperties* ambient);

  // The host's persistence calls.
  virtual void InitProperties() {}
  virtual void ReadProperties(const PropertyBag& bag) { Q_UNUSED(bag); }
  virtual void WriteProperties(PropertyBag& bag) const { Q_UNUSED(bag); }

 signals:
  // The definition needs saving: the named property changed.
  void propertyChanged(const QString& name);

 protected:
  void PropertyChanged(const QString& name) { emit propertyChanged(name); }
  virtual void AmbientChanged(const QString& name) { Q_UNUSED(name); }

 private:
  // Guarded: a window tears down its ambient values before its child controls.
  QPointer<AmbientProperties> m_ambient;
  QMetaObject::Connection m_ambientConnection;
};

}  // namespace host
