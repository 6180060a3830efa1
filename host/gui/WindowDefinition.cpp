/*
 * Turns JSON text into property bags keyed by control name and back again. load only reads the
 * file and hands its bytes to fromJson, so both report failure alike, through an empty definition
 * and errorText.
 */
#include "WindowDefinition.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace host {

// errorText is written only on failure, so a caller reusing a string must clear it first.
WindowDefinition WindowDefinition::fromJson(const QByteArray& json, QString* errorText) {
  WindowDefinition def;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  // Text can parse and still be unusable: a top-level array has no parse error, hence the second
  // message.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    if (errorText)
      *errorText = error.error != QJsonParseError::NoError ? error.errorString()
                                                           : QStringLiteral("not a JSON object");
    return def;
  }
  const QJsonObject controls = doc.object();
  for (auto it = controls.constBegin(); it != controls.constEnd(); ++it) {
    // An entry that is not an object is skipped without an error, and the remaining controls still
    // load.
    if (it.value().isObject())
      def.m_bags.insert(it.key(), PropertyBag::fromJson(it.value().toObject()));
  }
  return def;
}

WindowDefinition WindowDefinition::load(const QString& resourcePath, QString* errorText) {
  QFile file(resourcePath);
  if (!file.open(QIODevice::ReadOnly)) {
    if (errorText)
      *errorText = file.errorString();
    return {};
  }
  return fromJson(file.readAll(), errorText);
}

QByteArray WindowDefinition::toJson() const {
  QJsonObject controls;
  for (auto it = m_bags.constBegin(); it != m_bags.constEnd(); ++it)
    controls.insert(it.key(), it.value().toJson());
  return QJsonDocument(controls).toJson(QJsonDocument::Indented);
}

}  // namespace host
