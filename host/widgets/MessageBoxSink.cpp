#include "MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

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

}  // namespace

void InstallMessageBoxSink(QWidget* parent) {
  installDetailsLabels();
  QPointer<QWidget> owner(parent);
  SetMessageSink([owner](const QString& text, int style, const QString& details) {
    // Without a given owner the box belongs to the window the user is working
    // in, so it opens over that window rather than somewhere on the screen.
    QWidget* over = owner ? owner.data() : QApplication::activeWindow();
    QMessageBox box((style & vbExclamation) == vbExclamation ? QMessageBox::Warning
                                                             : QMessageBox::NoIcon,
                    QString::fromLatin1(AppTitle), text, QMessageBox::Ok, over);
    if (!details.isEmpty())
      box.setDetailedText(details);  // shown only when the user asks for it
    box.exec();
  });
}

}  // namespace host
