// The send button as the main window's definition stores it, for the tests
// that check its face: placed, 113 x 21 pixels as the window sizes it.
#pragma once

#include <QString>
#include <memory>

#include "controls/ButSam/ButSam.h"
#include "host/gui/PropertyBag.h"
#include "host/gui/WindowDefinition.h"

namespace testing {

inline const QString kSendCaption = QStringLiteral("Отправить Данные");

inline const char kSendDefinition[] = R"({
  "BTNSend_Click": {
    "BackColor": 14737632,
    "Caption": "Отправить Данные",
    "Font": {"font": {"Name": "Tahoma", "Size": 8.25, "Bold": false, "Italic": false, "Charset": 204}}
  }
})";

inline std::unique_ptr<ButSam> SendButton(host::AmbientProperties* ambient, QWidget* parent = nullptr) {
  auto b = std::make_unique<ButSam>(parent);
  b->setAmbient(ambient);
  b->resize(113, 21);
  QString error;
  const auto def = host::WindowDefinition::fromJson(kSendDefinition, &error);
  b->ReadProperties(def.bag(QStringLiteral("BTNSend_Click")));
  return b;
}

}  // namespace testing
