#include "cli/Part.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTextStream>
#include <memory>

#include "cli/Cli.h"
#include "cli/Console.h"

namespace cli {

ExitCode RunPart(int argc, char** argv, const QStringList& arguments) {
  // Beside the program in the build tree and the Windows folder; in the
  // library folder of an install.
  const QString folder = ExecutableFolder();
  const QStringList paths{QDir::cleanPath(folder + QStringLiteral("/" KALDEN_PART_FILE)),
                          QDir::cleanPath(folder + QStringLiteral("/" KALDEN_PART_DIR "/" KALDEN_PART_FILE))};
  QString why = QStringLiteral("not found beside the program nor in ") + paths.back();
  for (const QString& path : paths) {
    if (!QFileInfo(path).isFile())
      continue;
    // One that is there and refused is said, not passed over for the next.
    why = WhyPartIsNotTrusted(path);
    if (!why.isEmpty())
      break;
    // Never unloaded: its objects live until the program ends.
    QLibrary library(path);
    if (!library.load()) {
      why = library.errorString();
      break;
    }
    const auto version = reinterpret_cast<PartVersion>(library.resolve(kPartVersionName));
    const auto partMain = reinterpret_cast<PartMain>(library.resolve(kPartMainName));
    if (!version)
      why = QStringLiteral("%1 does not say which kalden it is of, so it is not of this kalden " KALDEN_VERSION)
                .arg(QDir::toNativeSeparators(path));
    else if (const QString its = QString::fromUtf8(version()); its != QLatin1String(KALDEN_VERSION))
      why = QStringLiteral("%1 is of kalden %2, not of this kalden " KALDEN_VERSION)
                .arg(QDir::toNativeSeparators(path), its.left(40));
    else if (!partMain)
      why = library.errorString();
    else
      return ExitCode(partMain(argc, argv, arguments));
    break;
  }
  QTextStream(stderr) << "kalden: serve and board --window need " KALDEN_PART_FILE ", which cannot be loaded: "
                      << why << Qt::endl;
  return ExitFailed;
}

ExitCode RunProgram() {
  QCoreApplication::setApplicationName(QStringLiteral("kalden"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KALDEN_VERSION));
  const std::unique_ptr<QIODevice> output = OpenStandardStream(StandardStream::Output);
  const std::unique_ptr<QIODevice> errors = OpenStandardStream(StandardStream::Error);
  QTextStream out(output.get());
  QTextStream err(errors.get());
  // Without the options Qt has taken for itself (-geometry, -display, ...),
  // and on Windows read from the wide command line: argv has the ANSI code
  // page's letters, which turn "белый" into "?????".
  return Run(QCoreApplication::arguments(), out, err);
}

}  // namespace cli
