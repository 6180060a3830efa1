#include "cli/ServeRunner.h"

#include <QCoreApplication>
#include <memory>

#include "cli/IgnoredFileReport.h"
#include "cli/PortReport.h"
#include "host/Descriptors.h"
#include "serial/SerialPort.h"

namespace serve {
namespace {

cli::ExitCode run(const Server::Options& options, QTextStream&, QTextStream& err) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    err << "kalden serve: no application object" << Qt::endl;
    return cli::ExitPortFailed;
  }

  // A client is a descriptor: serve takes as many as it may have.
  host::RaiseDescriptorLimit();
  auto held = std::make_unique<serial::Port>();
  if (const serial::Opened opened = held->open(options.portName, options.settings); !opened) {
    // The map files the open passed over: told here when serve goes no
    // further, by the server once it runs.
    cli::IgnoredFileReport(err).tell(held->passedOver());
    cli::PrintPortFailure(opened.failure(), held->backend(), cli::Boxes::OpenPort, err);
    return cli::ExitPortFailed;
  }
  // From here the port is the writer thread's.
  cli::ExitCode result = cli::ExitOk;
  Server server(err);
  QObject::connect(&server, &Server::finished, app, [&](int code) {
    result = cli::ExitCode(code);
    QCoreApplication::exit(code);
  });
  result = server.start(options, std::move(held));
  // Left before the server goes: it says offline on the way out.
  std::unique_ptr<QObject> link;
  if (result == cli::ExitOk && options.mqtt) {
    link = mqtt::Join(server, *options.mqtt, err);
    // A setting the client library refuses does not get better by waiting:
    // serve ends, as for a setting refused on the command line.
    if (!link)
      result = cli::ExitFailed;
  }
  if (result == cli::ExitOk)
    app->exec();
  return result;
}

}  // namespace

void InstallRunner() { SetRunner(run); }

}  // namespace serve
