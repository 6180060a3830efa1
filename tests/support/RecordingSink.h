// A message sink for tests: installs itself for its lifetime and records
// every box instead of showing it, then puts the previous sink back.
#pragma once

#include <QList>
#include <QStringList>

#include "host/MsgBox.h"

namespace host {

class RecordingSink {
 public:
  struct Entry {
    QString text;
    int style = 0;
    QString details = {};
    bool operator==(const Entry&) const = default;
  };

  RecordingSink()
      : m_previous(SetMessageSink([this](const QString& text, int style, const QString& details) {
          m_entries.append({text, style, details});
        })) {}
  ~RecordingSink() { SetMessageSink(std::move(m_previous)); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  const QList<Entry>& entries() const { return m_entries; }
  QStringList texts() const {
    QStringList out;
    for (const Entry& e : m_entries)
      out << e.text;
    return out;
  }
  QStringList details() const {
    QStringList out;
    for (const Entry& e : m_entries)
      out << e.details;
    return out;
  }
  void clear() { m_entries.clear(); }

 private:
  QList<Entry> m_entries;
  MessageSink m_previous;
};

}  // namespace host
