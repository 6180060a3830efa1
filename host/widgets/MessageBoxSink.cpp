#include "MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "host/MsgBox.h"

namespace host {

void InstallMessageBoxSink(QWidget* parent) {
  QPointer<QWidget> owner(parent);
  SetMessageSink([owner](const QString& text, int style) {
    // Without a given owner the box belongs to the window the user is working
    // in, so it opens over that window rather than somewhere on the screen.
    QWidget* over = owner ? owner.data() : QApplication::activeWindow();
    QMessageBox box((style & vbExclamation) == vbExclamation ? QMessageBox::Warning
                                                             : QMessageBox::NoIcon,
                    QString::fromLatin1(AppTitle), text, QMessageBox::Ok, over);
    box.exec();
  });
}

}  // namespace host
