/*
 * Readies the QApplication, which must already exist: CloseWindowsOnTerminationSignals gives its
 * listener to qApp and connects to it.
 */
#include "Startup.h"

#include <QApplication>

#include "app/SessionEnd.h"
#include "host/gui/Font.h"
#include "host/widgets/MessageBoxSink.h"

void PrepareApplication() {
  QApplication::setApplicationName(QStringLiteral("kalden-send"));
  QApplication::setDesktopFileName(QStringLiteral("kalden-send"));
  host::RegisterBundledFonts();
  host::InstallMessageBoxSink();
  CloseWindowsOnTerminationSignals();
}
