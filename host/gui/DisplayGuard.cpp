/*
 * Collects Qt's messages while the window system is being opened and turns a fatal one into a
 * single line and an exit status. The constructor installs holdMessage as the process-wide
 * handler, which finds its state through g_held because a plain function pointer carries no
 * context. A fatal message goes through NoDisplayLine to stderr and ends the process; otherwise
 * the destructor puts the earlier handler back and prints what was held.
 */
#include "DisplayGuard.h"

#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

struct Held {
  QString program;
  QString hint;
  int argc = 0;
  // Borrowed, not copied: the array must stay valid as long as the guard, since it is read only
  // when a fatal message arrives.
  char** argv = nullptr;
  QStringList messages;
  QtMessageHandler previous = nullptr;
};

Held* g_held = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  Held* held = g_held;
  if (!held) {
    return;
  }
  if (type == QtFatalMsg) {
    const QString line = NoDisplayLine(held->program, held->argc, held->argv, held->messages, held->hint);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    // _Exit runs no destructors or exit handlers, so the line is flushed by hand and the held
    // messages are never printed.
    std::fflush(stderr);
    std::_Exit(ExitNoDisplay);  // Qt would abort, with a core dump, after this returns
  }
  const QString category = QString::fromLatin1(context.category ? context.category : "");
  held->messages << (category.isEmpty() || category == QLatin1String("default")
                         ? text
                         : category + QStringLiteral(": ") + text);
}

// The value after `-name` or `--name`, or in `-name=value`.
QString argument(int argc, char** argv, const char* name) {
  const QString single = QStringLiteral("-") + QLatin1String(name);
  const QString dashed = QStringLiteral("-") + single;
  // The first match wins: "-platform=xcb" gives "xcb". A bare name as the last argument has no
  // value and yields an empty string, so the caller falls back to the environment.
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if ((a == single || a == dashed) && i + 1 < argc)
      return QString::fromLocal8Bit(argv[i + 1]);
    for (const QString& form : {single, dashed})
      if (a.startsWith(form + QLatin1Char('=')))
        return a.mid(form.size() + 1);
  }
  return {};
}

}  // namespace

QString NoDisplayLine(const QString& program, int argc, char** argv, const QStringList& qtSaid,
                      const QString& hint) {
  QString what;
  static const QRegularExpression missing(QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
  for (const QString& m : qtSaid) {
    const QRegularExpressionMatch match = missing.match(m);
    if (match.hasMatch()) {
      what = QStringLiteral(": there is no window system called \"%1\"").arg(match.captured(1));
      break;
    }
  }
  if (what.isEmpty()) {
    QString platform = argument(argc, argv, "platform");
    if (platform.isEmpty())
      platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    QString display = argument(argc, argv, "display");
    if (display.isEmpty())
      display = platform.startsWith(QLatin1String("wayland")) ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                                              : qEnvironmentVariable("DISPLAY");
    // Wayland clients use this socket name when WAYLAND_DISPLAY is unset.
    if (display.isEmpty() && platform.startsWith(QLatin1String("wayland")))
      display = QStringLiteral("wayland-0");
    what = display.isEmpty() ? QStringLiteral(": DISPLAY is not set") : QStringLiteral(" ") + display;
  }
  return program + QStringLiteral(": cannot open the display") + what + hint;
}

DisplayGuard::DisplayGuard(QString program, int argc, char** argv, QString hint) {
  g_held = new Held{std::move(program), std::move(hint), argc, argv, {}, nullptr};
  g_held->previous = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard() {
  Held* held = g_held;
  g_held = nullptr;
  // Restored before the printing loop, so later Qt messages take their usual way.
  qInstallMessageHandler(held->previous);
  // The display opened after all: what Qt said on the way goes out as usual.
  for (const QString& m : held->messages)
    std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData());
  delete held;
}

}  // namespace host
