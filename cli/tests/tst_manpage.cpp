// The manual page kalden(1) is the command line's full reference, so each
// synopsis in it has to say what "kalden CMD --help" says. The two are
// compared as words and sets of options, never as lines, so that either
// side may wrap its synopsis differently.
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include "tests/support/KaldenHome.h"

using testing::KaldenHome;

namespace {

// The words of a synopsis: brackets, parentheses, bars and "..." are words
// of their own wherever they stand, so "[--wait" and "[ --wait" agree.
QStringList SynopsisWords(const QString& text) {
  static const QRegularExpression word(QStringLiteral(R"(\.\.\.|[()\[\]|]|[^\s()\[\]|]+)"));
  QStringList words;
  for (auto it = word.globalMatch(text); it.hasNext();)
    words << it.next().captured();
  return words;
}

// A macro's arguments: blanks separate them, except inside double quotes.
QStringList MacroArguments(const QString& text) {
  QStringList args;
  QString arg;
  bool quoted = false, any = false;
  for (const QChar c : text) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if (c.isSpace() && !quoted) {
      if (any)
        args << arg;
      arg.clear();
      any = false;
    } else {
      arg += c;
      any = true;
    }
  }
  if (any)
    args << arg;
  return args;
}

// One line of the page's source as man prints it, fonts dropped. The font
// macros the page uses (.B, .I, .BR, .RB, .IR, ...) differ only in fonts:
// one-font macros join their arguments with blanks, alternating ones
// without.
QString TroffText(const QString& line) {
  QString text = line;
  if (text.startsWith(u'.')) {
    const qsizetype blank = text.indexOf(u' ');
    const QString macro = text.mid(1, blank < 0 ? -1 : blank - 1);
    const QStringList args = blank < 0 ? QStringList() : MacroArguments(text.mid(blank + 1));
    text = args.join(macro.size() == 2 ? QString() : QStringLiteral(" "));
  }
  static const QRegularExpression font(QStringLiteral(R"(\\f[BIRP])"));
  text.remove(font);
  text.replace(QLatin1String("\\-"), QLatin1String("-"));
  return text;
}

struct Synopsis {
  QStringList command;  // "ports", "map": the words after "kalden" that name the command
  QStringList words;    // the whole synopsis, "kalden" first
};

// The synopses of the page's SYNOPSIS section, one per .br-separated entry.
// The entries for "kalden --help" and "kalden COMMAND --help" name no command
// and are left out.
QList<Synopsis> PageSynopses(const QString& page) {
  QList<Synopsis> synopses;
  QStringList entry;
  auto finish = [&] {
    const QStringList words = SynopsisWords(entry.join(u' '));
    entry.clear();
    if (words.size() < 2 || words.front() != QLatin1String("kalden"))
      return;
    Synopsis s{{}, words};
    for (qsizetype i = 1; i < words.size() && words[i].front().isLower(); ++i)
      s.command << words[i];
    if (!s.command.isEmpty())
      synopses << s;
  };
  bool inSynopsis = false;
  for (const QString& line : page.split(u'\n')) {
    if (line.startsWith(QLatin1String(".SH"))) {
      if (inSynopsis)
        break;
      inSynopsis = line.contains(QLatin1String("SYNOPSIS"));
    } else if (inSynopsis && line == QLatin1String(".br")) {
      finish();
    } else if (inSynopsis) {
      entry << TroffText(line);
    }
  }
  finish();
  return synopses;
}

// The long options a synopsis names; "fields" stands for the four field
// options, as the page's Fields section says.
QStringList SynopsisOptions(const QStringList& words) {
  QStringList options;
  for (const QString& w : words) {
    if (w.startsWith(QLatin1String("--")))
      options << w.mid(2);
    else if (w == QLatin1String("fields"))
      options << QStringLiteral("address") << QStringLiteral("colour") << QStringLiteral("places")
              << QStringLiteral("brightness");
  }
  options.removeDuplicates();
  std::sort(options.begin(), options.end());
  return options;
}

struct Help {
  QStringList usage;    // the words of the usage lines, "Usage:" left out
  QStringList options;  // the first long name of each option listed, --help left out
};

// Reads a command's --help: the usage line and the lines indented under it,
// then the options listed below (under "Options:" where there is such a line).
Help ParseHelp(const QString& text) {
  Help help;
  const QStringList lines = text.split(u'\n');
  qsizetype i = 0;
  while (i < lines.size() && !lines[i].startsWith(QLatin1String("Usage:")))
    ++i;
  if (i == lines.size())
    return help;
  QString usage = lines[i++].sliced(QStringLiteral("Usage:").size());
  for (; i < lines.size() && !lines[i].trimmed().isEmpty() && lines[i].front().isSpace(); ++i)
    usage += u' ' + lines[i];
  help.usage = SynopsisWords(usage);

  const auto header = std::find(lines.begin() + i, lines.end(), QStringLiteral("Options:"));
  static const QRegularExpression option(QStringLiteral(R"(^\s+(?:-\w,\s*)?--([a-z][a-z-]*))"));
  for (auto it = header == lines.end() ? lines.begin() + i : header + 1; it != lines.end(); ++it) {
    const QRegularExpressionMatch m = option.match(*it);
    if (m.hasMatch() && m.captured(1) != QLatin1String("help"))
      help.options << m.captured(1);
  }
  help.options.removeDuplicates();
  std::sort(help.options.begin(), help.options.end());
  return help;
}

QString ReadPage() {
  QFile f(QStringLiteral(KALDEN_MANPAGE));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class TestManPage : public QObject {
  Q_OBJECT

  KaldenHome m_home;

 private slots:
  void initTestCase() {
    QVERIFY(m_home.ok());
    QVERIFY2(!ReadPage().isEmpty(), KALDEN_MANPAGE);
  }

  void synopsisMatchesHelp_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QStringList>("synopsis");
    for (const Synopsis& s : PageSynopses(ReadPage()))
      QTest::newRow(qPrintable(s.command.join(u' '))) << s.command << s.words;
  }

  // The options the page's synopsis names are those the help lists; where
  // the help's usage line spells out more than "[options]", it is the
  // page's synopsis word for word.
  void synopsisMatchesHelp() {
    QFETCH(QStringList, command);
    QFETCH(QStringList, synopsis);
    const testing::KaldenRun run = m_home.run(command + QStringList{QStringLiteral("--help")});
    QCOMPARE(run.code, 0);
    const Help help = ParseHelp(run.out);
    QCOMPARE(help.usage.mid(0, 1 + command.size()).join(u' '), synopsis.mid(0, 1 + command.size()).join(u' '));
    QCOMPARE(SynopsisOptions(synopsis).join(u' '), help.options.join(u' '));
    if (help.usage.mid(1 + command.size()) != SynopsisWords(QStringLiteral("[options]")))
      QCOMPARE(help.usage.join(u' '), synopsis.join(u' '));
  }

  // Every command the top help lists has a synopsis on the page.
  void everyCommandIsOnThePage() {
    const testing::KaldenRun run = m_home.run({QStringLiteral("--help")});
    QCOMPARE(run.code, 0);
    QStringList onPage;
    for (const Synopsis& s : PageSynopses(ReadPage()))
      onPage << s.command.front();
    static const QRegularExpression listed(QStringLiteral(R"(^  ([a-z]+)(?:\s|$))"));
    QStringList commands;
    for (const QString& line : run.out.split(u'\n')) {
      const QRegularExpressionMatch m = listed.match(line);
      if (m.hasMatch() && !commands.contains(m.captured(1)))
        commands << m.captured(1);
    }
    QVERIFY2(commands.size() > 1, qPrintable(run.out));
    for (const QString& c : commands)
      QVERIFY2(onPage.contains(c), qPrintable(c + QStringLiteral(" has no synopsis in kalden(1)")));
  }
};

QTEST_GUILESS_MAIN(TestManPage)
#include "tst_manpage.moc"
