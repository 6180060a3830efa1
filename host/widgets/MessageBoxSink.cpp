#include "MessageBoxSink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>
#include <algorithm>

#include "host/MsgBox.h"

namespace host {
namespace {

// QMessageBox names its details button itself, in English, and renames it
// each time it is pressed; a translator for just those two texts gives the
// Russian labels without shipping Qt's translation files.
class DetailsButtonTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QMessageBox") != 0)
      return {};
    if (qstrcmp(sourceText, "Show Details...") == 0)
      return QString::fromUtf8(ShowDetailsLabel);
    if (qstrcmp(sourceText, "Hide Details...") == 0)
      return QString::fromUtf8(HideDetailsLabel);
    return {};
  }
};

void installDetailsLabels() {
  static QPointer<DetailsButtonTranslator> translator;
  if (translator || !qApp)
    return;
  translator = new DetailsButtonTranslator(qApp);
  QCoreApplication::installTranslator(translator);
}

// The window a box belongs to: the one the user works in, or, when no window
// is active (the first of two boxes has just closed and the window system
// has not yet handed the focus back), the program's own window. A box with
// no owner opens in the middle of the screen, apart from the window.
QWidget* boxOwner() {
  if (QWidget* active = QApplication::activeWindow())
    return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() == Qt::Window)
      return w;
  return nullptr;
}

// A box sized from a short text alone leaves a window manager too little
// room for the caption beside its icon and buttons ("KA... ND").
void makeRoomForTheCaption(QMessageBox& box) {
  const int width = WidthForCaption(box.windowTitle());
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The box sizes its details button from the style's own margins, which in
// some styles leave "Скрыть подробности" touching the edges; the button
// renames itself on every press, so it is sized for both labels.
void widenTheDetailsButton(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons()) {
    if (box.buttonRole(button) != QMessageBox::ActionRole)
      continue;
    const QFontMetrics metrics = button->fontMetrics();
    const int text = std::max(metrics.horizontalAdvance(QString::fromUtf8(ShowDetailsLabel)),
                              metrics.horizontalAdvance(QString::fromUtf8(HideDetailsLabel)));
    button->setMinimumWidth(std::max(button->minimumWidth(), text + 2 * DetailsButtonPadding));
  }
}

}  // namespace

void InstallMessageBoxSink(QWidget* parent) {
  installDetailsLabels();
  QPointer<QWidget> owner(parent);
  SetMessageSink([owner](const QString& text, int style, const QString& details) {
    // Without a given owner the box belongs to the window the user is working
    // in, so it opens over that window rather than somewhere on the screen.
    QWidget* over = owner ? owner.data() : boxOwner();
    QMessageBox box((style & vbExclamation) == vbExclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QString::fromLatin1(AppTitle), text, QMessageBox::Ok, over);
    if (!details.isEmpty()) {
      box.setDetailedText(details);  // shown only when the user asks for it
      widenTheDetailsButton(box);
    }
    makeRoomForTheCaption(box);
    box.exec();
  });
}

}  // namespace host
