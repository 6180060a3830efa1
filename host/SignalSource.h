// The platform half of TerminationSignals, one file per platform, which the
// build chooses: PosixSignals.cpp (SIGINT, SIGTERM, SIGHUP), and for Windows
// Win32Signals.cpp (console control events: Ctrl+C and Ctrl+Break as
// SIGINT; closing the console, log-off and shut-down as SIGTERM).
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <span>

namespace host::platform {

// Starts listening; deliver(signalNumber) is then called once per request,
// in the event loop of the calling thread. Listening stops, and the previous
// handling comes back, when the result is destroyed. Null when it cannot
// listen: another listener lives, or the system refused.
std::unique_ptr<QObject> ListenForTerminationSignals(std::function<void(int)> deliver);

// The first request since the listener started, or 0; known at once, before
// the event loop delivers it, for code that is busy outside the loop.
int FirstTerminationSignal();

// The signals the listener delivers, with their names ("SIGTERM").
struct DeliveredSignal {
  int number;
  const char* name;
};
std::span<const DeliveredSignal> DeliveredSignals();

}  // namespace host::platform
