#include "MsgBox.h"

#include <cstdio>

namespace host {
namespace {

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
  MessageSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

RecordingSink::RecordingSink()
    : m_previous(SetMessageSink([this](const QString& text, int style, const QString& details) {
        m_entries.append({text, style, details});
      })) {}

RecordingSink::~RecordingSink() { SetMessageSink(std::move(m_previous)); }

QStringList RecordingSink::texts() const {
  QStringList out;
  for (const Entry& e : m_entries)
    out << e.text;
  return out;
}

QStringList RecordingSink::details() const {
  QStringList out;
  for (const Entry& e : m_entries)
    out << e.details;
  return out;
}

}  // namespace host
