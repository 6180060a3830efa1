#include "SessionEnd.h"

#include <QApplication>
#include <QPointer>

#include "host/MsgBox.h"
#include "host/TerminationSignals.h"

void CloseWindowsOnTerminationSignals() {
  static QPointer<host::TerminationSignals> listening;
  if (listening)
    return;
  listening = new host::TerminationSignals(qApp);
  QObject::connect(listening, &host::TerminationSignals::received, qApp, [] {
    // From here on no message may wait for a user who is gone: a box that a
    // send shows after the one being closed now (its second message, say)
    // would keep the program alive with no window. Messages go to stderr.
    host::SetMessageSink({});
    QApplication::closeAllWindows();
  });
}
