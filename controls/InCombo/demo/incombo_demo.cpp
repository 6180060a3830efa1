// A small window of pick lists to look at and try by hand.
// "incombo_demo --open" opens the colour list shortly after start.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "controls/InCombo/InCombo.h"
#include "host/gui/Metrics.h"

namespace {

// An empty QGridLayout already counts one row, so the first call fills row 1 and a later one goes
// below the last. The grid is installed on the window, so addWidget makes the window the parent
// and owner of the label and the list.
InCombo* addRow(QGridLayout* grid, const QString& caption, int widthTwips) {
  const int row = grid->rowCount();
  grid->addWidget(new QLabel(caption), row, 0);
  auto* combo = new InCombo;
  combo->setFixedWidth(host::TwipsToPixelsX(widthTwips));
  grid->addWidget(combo, row, 1, Qt::AlignLeft);
  return combo;
}

// sendEvent delivers both events before returning, which is why they can live on the stack. The
// press reports the left button as held and the release reports none, as a real click does.
void click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("InCombo"));
  auto* grid = new QGridLayout(&window);

  InCombo* address = addRow(grid, QStringLiteral("Адрес:"), 855);
  for (int i = 0; i <= 9; ++i)
    address->AddItem(QStringLiteral("D%1").arg(i));
  address->setListIndex(0);

  InCombo* colour = addRow(grid, QStringLiteral("Цвет:"), 1515);
  for (const char* name : {"Красный", "Зелёный", "Жёлтый", "Синий", "Фиолетовый", "Голубой", "Белый"})
    colour->AddItem(QString::fromUtf8(name));
  colour->setListIndex(1);

  InCombo* places = addRow(grid, QStringLiteral("Мест:"), 975);
  for (int i = 0; i <= 1200; ++i)
    places->AddItem(QString::number(i));
  places->setListIndex(50);

  // This list gets no entries: setText shows a text without looking it up.
  InCombo* port = addRow(grid, QStringLiteral("Порт:"), 1095);
  port->setText(QStringLiteral("COM1"));

  InCombo* narrow = addRow(grid, QStringLiteral("Узкий:"), 300);
  narrow->setText(QStringLiteral("Синий"));

  window.show();
  if (app.arguments().contains(QStringLiteral("--open")))
    QTimer::singleShot(400, colour, [colour] { click(colour->findChild<QWidget*>(QStringLiteral("Text1"))); });
  // The timer set for --open can fire only while this loop runs. The list is also its context
  // object, so destroying the list cancels it.
  return app.exec();
}
