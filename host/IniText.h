// An INI text held as its lines, so that a change rewrites one line and
// leaves every other line, comment and blank as the user wrote it. It reads
// and writes the escaping that Qt's INI settings use (quoted values,
// backslash escapes, %XX in keys), so files of earlier versions read the
// same and the files we write still read in QSettings.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace host {

class IniText {
 public:
  IniText() = default;
  explicit IniText(const QByteArray& bytes);

  // The text under (section, key); std::nullopt when there is none or the
  // stored value is not plain text (a "@Variant(...)" value, say). When a
  // key appears twice, the later line counts.
  std::optional<QString> value(const QString& section, const QString& key) const;

  // The keys of a section, in file order, each once.
  QStringList keys(const QString& section) const;

  // The sections, in the order they first appear, each once.
  QStringList sections() const { return m_sections; }

  // Replaces the value on the key's line, or adds the line at the end of
  // the section, or adds the section at the end of the text. Returns false
  // when the text already held exactly this value (nothing changed).
  bool setValue(const QString& section, const QString& key, const QString& value);

  // Removes every line of the key in the section; false when there was none.
  bool remove(const QString& section, const QString& key);

  QByteArray toBytes() const;

  // The value as Qt's INI writer would put it after "key=".
  static QByteArray EncodeValue(const QString& value);

 private:
  struct Line {
    QByteArray raw;    // without its line end
    QByteArray eol;    // its own line end: "\n", "\r\n", "\r", or none for a last line
    int section = -1;  // index into m_sections; -1 before any
    QString key;       // for key lines
    bool isKey = false;
    bool isSection = false;
    std::optional<QString> value;  // decoded, for key lines
  };
  void parseLine(const QByteArray& raw, int& section);
  int sectionIndex(const QString& name) const;
  int addSection(const QString& name);
  int lastKeyLine(int section, const QString& key) const;

  QList<Line> m_lines;
  QStringList m_sections;              // names, one per distinct section
  QHash<QString, int> m_sectionIndex;  // name to index into m_sections
  QByteArray m_eol = "\n";             // for new lines: the first line's ending
  bool m_bom = false;
};

}  // namespace host
