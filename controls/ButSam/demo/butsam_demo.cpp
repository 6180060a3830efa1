// Shows the send button's look in each state, once at its real size and
// once enlarged four times, for a screenshot. Ends by itself after a while.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/ButSamInside.h"
#include "host/Timer.h"
#include "host/gui/Metrics.h"
#include "host/gui/PropertyBag.h"

using butsam::Inside;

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
  // A skinned button: a rounded green face on the key colour (blue), with a
  // picture whose key pixels are left out, to see the outline and the mask.
  {
    QImage skin(120, 30, QImage::Format_RGB32);
    skin.fill(qRgb(0, 0, 255));
    QPainter p(&skin);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 160, 90));
    p.drawRoundedRect(QRect(0, 0, 119, 29), 12, 12);
    p.end();
    QImage pic(16, 16, QImage::Format_RGB32);
    pic.fill(qRgb(0, 0, 255));
    QPainter q(&pic);
    q.setPen(Qt::NoPen);
    q.setBrush(Qt::white);
    q.drawEllipse(QRect(2, 2, 12, 12));
    q.end();
    auto* b = new ButSam;
    b->setAmbient(&ambient);
    b->InitProperties();
    b->setFont(host::NewFont(QStringLiteral("Tahoma"), 8.25, true, false, 204));
    b->setForeColor(0x00FFFFFF);
    b->setCaption(QStringLiteral("&Скин"));
    b->setPicture(host::PictureFromImage(pic));
    b->setSkinUp(host::PictureFromImage(skin));
    b->setButtonForm(2);
    b->setMinimumSize(b->size());  // the layout keeps the skin's own size
    grid->addWidget(new QLabel(QStringLiteral("Skin (outline from the key colour)")), 5, 0);
    grid->addWidget(b, 5, 1);
  }
  window.move(20, 20);
  window.show();

  // Drive each button into its state the way the pointer would, then stop
  // the hover polling so the real pointer elsewhere does not undo it.
  QTimer::singleShot(300, [&] {
    for (int i : {1, 2, 4}) {
      send(buttons[i], QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
      send(buttons[i], QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
      Inside::Timer1(*buttons[i])->setEnabled(false);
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
