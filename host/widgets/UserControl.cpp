/*
 * Each ambient setter stores its value before signalling the name, even if nothing changed, so a
 * control's AmbientChanged already reads the new value.
 */
#include "UserControl.h"

namespace host {

AmbientProperties::AmbientProperties(QObject* parent) : QObject(parent) {}

void AmbientProperties::setFont(FontRef font) {
  m_font = std::move(font);
  emit ambientChanged(QStringLiteral("Font"));
}

void AmbientProperties::setUserMode(bool on) {
  m_userMode = on;
  emit ambientChanged(QStringLiteral("UserMode"));
}

void AmbientProperties::setDisplayAsDefault(bool on) {
  m_displayAsDefault = on;
  emit ambientChanged(QStringLiteral("DisplayAsDefault"));
}

UserControl::UserControl(QWidget* parent) : QWidget(parent) {}

void UserControl::setAmbient(AmbientProperties* ambient) {
  // Dropping the old link first keeps a control from hearing its former container, or the same one
  // twice.
  disconnect(m_ambientConnection);
  m_ambient = ambient;
  if (ambient)
    m_ambientConnection = connect(ambient, &AmbientProperties::ambientChanged, this,
                                  [this](const QString& name) { AmbientChanged(name); });
}

}  // namespace host
