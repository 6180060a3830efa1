#include "MessageBoxSink.h"

#include <QMessageBox>
#include <QPointer>

#include "host/MsgBox.h"

namespace host {

void InstallMessageBoxSink(QWidget* parent) {
  QPointer<QWidget> owner(parent);
  SetMessageSink([owner](const QString& text, int style) {
    QMessageBox box((style & vbExclamation) == vbExclamation ? QMessageBox::Warning
                                                             : QMessageBox::NoIcon,
                    QString::fromLatin1(AppTitle), text, QMessageBox::Ok, owner.data());
    box.exec();
  });
}

}  // namespace host
