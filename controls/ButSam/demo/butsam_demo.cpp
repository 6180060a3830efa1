// Shows the send button's look in each state, once at its real size and
// once enlarged four times, for a screenshot. Ends by itself after a while.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "controls/ButSam/ButSam.h"
#include "host/Timer.h"
#include "host/widgets/Metrics.h"
#include "host/widgets/PropertyBag.h"

namespace {

void send(ButSam* b, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
  const QPointF at(b->width() / 2.0, b->height() / 2.0);
  QMouseEvent e(type, at, b->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(b, &e);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  host::RegisterBundledFonts();
  host::AmbientProperties ambient;
  host::AmbientProperties asDefault;  // the window shows this one as its default button
  asDefault.setDisplayAsDefault(true);

  QWidget window;
  window.setWindowTitle(QStringLiteral("ButSam states"));
  auto* grid = new QGridLayout(&window);
  const QStringList names = {QStringLiteral("Up"), QStringLiteral("Over"), QStringLiteral("Down"),
                             QStringLiteral("Disabled"), QStringLiteral("Focus look (default button, Over)")};
  QList<ButSam*> buttons;
  for (int i = 0; i < names.size(); ++i) {
    auto* b = new ButSam;
    b->setAmbient(i == 4 ? &asDefault : &ambient);
    b->setFixedSize(host::TwipsToPixelsX(1695), host::TwipsToPixelsY(315));
    host::PropertyBag bag;
    bag.WriteProperty(QStringLiteral("BackColor"), 0x00E0E0E0);
    bag.WriteProperty(QStringLiteral("Caption"), QStringLiteral("Отправить Данные"));
    bag.WriteProperty(QStringLiteral("Font"),
                      host::FontValue(host::NewFont(QStringLiteral("Tahoma"), 8.25, false, false, 204)));
    if (i == 4)
      bag.WriteProperty(QStringLiteral("AllowFocus"), true);
    b->ReadProperties(bag);
    grid->addWidget(new QLabel(names[i]), i, 0);
    grid->addWidget(b, i, 1);
    buttons << b;
  }
  window.move(20, 20);
  window.show();

  // Drive each button into its state the way the pointer would, then stop
  // the hover polling so the real pointer elsewhere does not undo it.
  QTimer::singleShot(300, [&] {
    for (int i : {1, 2, 4}) {
      send(buttons[i], QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
      send(buttons[i], QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
      buttons[i]->Timer1()->setEnabled(false);
    }
    send(buttons[2], QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    buttons[3]->setEnabled(false);
    asDefault.setDisplayAsDefault(true);  // tells the button, which takes the focus look
    for (int i = 0; i < buttons.size(); ++i) {
      auto* big = new QLabel;
      const QPixmap face = buttons[i]->grab();
      big->setPixmap(face.scaled(face.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation));
      grid->addWidget(big, i, 2);
    }
  });
  QTimer::singleShot(20000, &app, &QCoreApplication::quit);
  return QApplication::exec();
}
