// What the update channel knows about the boards on one line: the update
// lines of a counting system ("D3 places=120 colour=red", "frame FF D3 02 00
// 78 00 FA FD"), read into the fields that change, and each board's last
// values, so that an update names only what changed. Pure logic: no port,
// no socket.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "protocol/BoardFrame.h"

namespace serve {

// One update line, read but not yet applied.
struct Update {
  int digit = -1;             // the board, 0..9
  std::optional<int> colour;  // the code, 1..7
  std::optional<int> places;
  std::optional<int> brightness;
};

// The update, or the reason for the answer "error <reason>".
struct ParsedLine {
  std::optional<Update> update;
  QString error;
  bool empty = false;  // a blank line: no update, no answer
};

// Reads one line (without its line end). Field names are those of kalden
// send (address is the first word): colour (or color), places, brightness,
// each as name=value with the values kalden send takes.
ParsedLine ParseUpdateLine(QStringView line);

// One name=value of an update: a word of the line, or what another channel
// (a JSON member) turned into one. No value: the word had no '='.
struct Field {
  QString name;
  std::optional<QString> value;
};

// The words of a line after its board, split where the line splits them.
QList<Field> SplitFields(QStringView words);

// The fields for board digit, checked as the words of a line are: the
// one decision behind every channel's answer. A value holding a space or
// a control character is no value the line could carry, and is refused,
// except a colour written exactly as a listed name ("light blue").
ParsedLine ParseUpdateFields(int digit, const QList<Field>& fields);

class BoardTable {
 public:
  // The boards this line serves, as digits 0..9 (all ten when empty).
  explicit BoardTable(const QList<int>& digits = {});

  bool serves(int digit) const {
    return digit >= protocol::FirstAddress && digit <= protocol::LastAddress && m_served[digit];
  }

  // Applies the update to the board's last values and returns the frame
  // text of its new state, or the error reason (the state is then unchanged).
  struct Result {
    QString frameText;
    QString error;
    bool ok() const { return error.isEmpty(); }
  };
  Result apply(const Update& update);

  // Boards that were set since start, in address order.
  QList<int> setBoards() const;
  QString frameText(int digit) const;

 private:
  std::array<bool, protocol::AddressCount> m_served{};
  std::array<bool, protocol::AddressCount> m_set{};
  std::array<protocol::BoardFrame, protocol::AddressCount> m_fields{};
};

}  // namespace serve
