/*
 * Hands each message to one process-wide replaceable sink, or prints it to standard error while
 * that sink is empty.
 */
#include "MsgBox.h"

#include <cstdio>

namespace host {
namespace {

// Built on the first call, so even another file's static initializer can install a sink.
MessageSink& currentSink() {
  static MessageSink sink;
  return sink;
}

void printToStderr(const QString& text, int /*style*/, const QString& details) {
  std::fprintf(stderr, "%s: %s\n", AppTitle, text.toLocal8Bit().constData());
  if (!details.isEmpty())
    std::fprintf(stderr, "%s: %s\n", AppTitle, details.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace

void MsgBox(const QString& text, int style, const QString& details) {
  // Copy first: a sink may replace itself while it runs.
  const MessageSink sink = currentSink();
  if (sink)
    sink(text, style, details);
  else
    printToStderr(text, style, details);
}

MessageSink SetMessageSink(MessageSink sink) {
  // The move leaves the slot in an unspecified state until the next line assigns it.
  MessageSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

}  // namespace host
