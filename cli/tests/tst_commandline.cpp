// The command line's shared parts, run in the process: the help wraps at
// the width it is given and never early, every command of the table is in
// the top help and answers --help, and an option that several commands take
// is refused in the same words by each.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/commands/Commands.h"

namespace {

struct Output {
  int code = -1;
  QString out;
  QString err;
};

Output run(const QStringList& args) {
  Output o;
  QTextStream out(&o.out);
  QTextStream err(&o.err);
  o.code = cli::Run(QStringList{QStringLiteral("kalden")} + args, out, err);
  out.flush();
  err.flush();
  return o;
}

}  // namespace

class TestCommandLine : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { qunsetenv("COLUMNS"); }

  void wrapsAtSpaces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("indent");
    QTest::addColumn<QString>("wrapped");
    QTest::newRow("fits") << "one two three" << 13 << 0 << "one two three";
    QTest::newRow("breaks before the word that does not fit") << "one two three" << 12 << 0 << "one two\nthree";
    QTest::newRow("continuations indented, first line after the caller's text")
        << "one two three four" << 14 << 4 << "one two\n    three four";
    QTest::newRow("a hard break stays, and starts a line of its own")
        << "one\ntwo three" << 40 << 2 << "one\n  two three";
    QTest::newRow("a line laid out by hand is kept") << "list:\n  a    b    c" << 8 << 0 << "list:\n  a    b    c";
    QTest::newRow("a word longer than the line stands alone")
        << "a /dev/serial/by-id/usb-adapter b" << 10 << 0 << "a\n/dev/serial/by-id/usb-adapter\nb";
    QTest::newRow("runs of spaces between words are one") << "one   two" << 40 << 0 << "one two";
  }
  void wrapsAtSpaces() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, indent);
    QFETCH(QString, wrapped);
    QCOMPARE(cli::WrapText(text, width, indent), wrapped);
  }

  // The option descriptions of every command at several widths: no line
  // wider than the terminal, and no line ended while the next word would
  // still have fitted on it ("...until it is free or / this many seconds").
  void helpUsesTheWholeWidth_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("columns");
    for (const cli::Command* command : cli::Commands()) {
      for (const int columns : {60, 80, 132})
        QTest::addRow("%s at %d", qPrintable(command->name), columns) << command->name << columns;
    }
  }
  void helpUsesTheWholeWidth() {
    QFETCH(QString, command);
    QFETCH(int, columns);
    qputenv("COLUMNS", QByteArray::number(columns));
    const Output o = run({command, QStringLiteral("--help")});
    QCOMPARE(o.code, 0);
    const QStringList lines = o.out.split(u'\n');
    const qsizetype options = lines.indexOf(QStringLiteral("Options:"));
    QVERIFY(options > 0);
    const qsizetype column = lines[options + 1].indexOf(QStringLiteral("Show this help."));
    QVERIFY(column > 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      // Examples in a description are laid out by hand and kept.
      // A word longer than the room beside the options' column (a path, when
      // a long option name pushes the column right) stands alone instead.
      const bool oneWord = !lines[i].trimmed().contains(u' ');
      if (i > options || !lines[i].startsWith(u' '))
        QVERIFY2(lines[i].size() < columns || oneWord, qPrintable(lines[i]));
      if (i > options && i + 1 < lines.size() && lines[i + 1].startsWith(QString(column, u' '))) {
        const QString next = lines[i + 1].mid(column).section(u' ', 0, 0);
        QVERIFY2(lines[i].size() + 1 + next.size() >= columns, qPrintable(lines[i] + u'|' + next));
      }
    }
  }

  void sentencesStayWhole() {
    const Output o = run({QStringLiteral("send"), QStringLiteral("--help")});
    const QString flat = o.out.simplified();
    QVERIFY(flat.contains(u"try again until it is free or this many seconds have passed."));
    QVERIFY(flat.contains(u"without the window's messages (for the log of a counting system)."));
    const Output serve = run({QStringLiteral("serve"), QStringLiteral("--help")});
    QVERIFY(serve.out.simplified().contains(u"updates for other boards are refused. Default: D0 to D9."));
    // The examples keep their own layout.
    QVERIFY(
        serve.out.contains(u"\n  D3 places=120                       fields left out keep their last values\n"));
  }

  // The top help is made from the table, so every command is in it and
  // nothing is in it that does not run.
  void topHelpListsEveryCommand() {
    const Output top = run({QStringLiteral("--help")});
    QCOMPARE(top.code, 0);
    const QStringList listed = [&] {
      QStringList names;
      const QString commands =
          top.out.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
      static const QRegularExpression entry(QStringLiteral("^  ([a-z]+)"), QRegularExpression::MultilineOption);
      for (auto it = entry.globalMatch(commands); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
          names << name;
      }
      return names;
    }();
    QStringList names;
    for (const cli::Command* command : cli::Commands()) {
      names << command->name;
      const Output help = run({command->name, QStringLiteral("--help")});
      QCOMPARE(help.code, 0);
      QVERIFY2(help.out.startsWith(QStringLiteral("Usage: kalden ") + command->name), qPrintable(help.out));
    }
    QCOMPARE(listed, names);
  }

  void sharedOptionsAreRefusedAlike_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // the first line of standard error
    QTest::addColumn<QString>("help");     // the command its second line points to
    const QString address = QStringLiteral("kalden: invalid address \"DA\": use D0 to D9");
    QTest::newRow("frame --address") << QStringList{"frame", "--address", "DA"} << address << "frame";
    QTest::newRow("send --address") << QStringList{"send", "--port", "COM5", "--address", "DA"} << address
                                    << "send";
    QTest::newRow("board --address") << QStringList{"board", "--pty", "--address", "DA"} << address << "board";
    QTest::newRow("serve --address") << QStringList{"serve", "--port", "COM5", "--address", "DA"} << address
                                     << "serve";
    const QString device = QStringLiteral("kalden: --device needs a path");
    QTest::newRow("send --device") << QStringList{"send", "--device", ""} << device << "send";
    QTest::newRow("board --device") << QStringList{"board", "--device", ""} << device << "board";
    QTest::newRow("identify --port") << QStringList{"identify"} << "kalden: identify needs --port COMn"
                                     << "identify";
    QTest::newRow("serve --port") << QStringList{"serve"} << "kalden: serve needs --port COMn"
                                  << "serve";
    QTest::newRow("places range") << QStringList{"frame", "--places", "1201"}
                                  << "kalden: invalid number of places \"1201\": use 0 to 1200"
                                  << "frame";
    QTest::newRow("refresh range") << QStringList{"serve", "--port", "COM5", "--refresh", "0"}
                                   << "kalden: invalid refresh \"0\": use 1 to 86400 seconds"
                                   << "serve";
    QTest::newRow("ports map, too few")
        << QStringList{"ports", "map", "COM3"} << "kalden: ports map needs COMn and DEVICE"
        << "ports map";
    QTest::newRow("ports map, too many")
        << QStringList{"ports", "map", "COM3", "/dev/a", "/dev/b"} << "kalden: ports map needs COMn and DEVICE"
        << "ports map";
    QTest::newRow("ports unmap, unknown option")
        << QStringList{"ports", "unmap", "COM3", "--force"} << "kalden: Unknown option 'force'."
        << "ports unmap";
  }
  void sharedOptionsAreRefusedAlike() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(QString, help);
    const Output o = run(args);
    QCOMPARE(o.code, int(cli::ExitUsage));
    QCOMPARE(o.err, message + QStringLiteral("\nTry 'kalden ") + help + QStringLiteral(" --help'.\n"));
    QVERIFY(o.out.isEmpty());
  }

  // Refusals found a step or two below the command (a helper that reads an
  // option, serve's configuration file) end it as one on its own line does.
  // No row names a port: were a refusal missed, nothing is opened.
  void refusalsFromBelowEndTheCommand_data() {
    QTest::addColumn<QString>("config");  // the file DIR/serve.ini; empty for none
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // the first line of standard error; DIR the folder
    QTest::addColumn<QString>("help");
    QTest::newRow("send --wait") << "" << QStringList{"send", "--device", "DIR/no-line", "--wait", "soon"}
                                 << "kalden: invalid wait \"soon\": use 0 to 86400 seconds"
                                 << "send";
    QTest::newRow("log --tail") << "" << QStringList{"log", "--tail", "-1"} << "kalden: invalid line count \"-1\""
                                << "log";
    QTest::newRow("serve --config without a file")
        << "" << QStringList{"serve", "--config"} << "kalden: --config needs a FILE"
        << "serve";
    QTest::newRow("serve --config, no such file")
        << "" << QStringList{"serve", "--config", "DIR/serve.ini"}
        << "kalden: cannot read the configuration \"DIR/serve.ini\": there is no such file"
        << "serve";
    QTest::newRow("serve --config, no [serve] section")
        << "[other]\nport=COM5\n"
        << QStringList{"serve", "--config=DIR/serve.ini"}
        << "kalden: the configuration \"DIR/serve.ini\" has no [serve] section with settings"
        << "serve";
    QTest::newRow("serve --config that names another")
        << "[serve]\nconfig=DIR/other.ini\n"
        << QStringList{"serve", "--config", "DIR/serve.ini"}
        << "kalden: the configuration \"DIR/serve.ini\" cannot set \"config\""
        << "serve";
  }
  void refusalsFromBelowEndTheCommand() {
    QFETCH(QString, config);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(QString, help);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!config.isEmpty()) {
      QFile file(dir.filePath(QStringLiteral("serve.ini")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(config.toUtf8());
    }
    args.replaceInStrings(QStringLiteral("DIR"), dir.path());
    const Output o = run(args);
    QCOMPARE(o.code, int(cli::ExitUsage));
    QCOMPARE(o.err, QString(message).replace(QStringLiteral("DIR"), dir.path()) +
                        QStringLiteral("\nTry 'kalden ") + help + QStringLiteral(" --help'.\n"));
    QVERIFY(o.out.isEmpty());
  }

  // Only serve and the board window go to kalden's part, which loads Qt
  // Network and Widgets; everything else runs with Qt Core alone.
  void onlyServeAndTheWindowNeedThePart_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("inPart");
    QTest::newRow("send") << QStringList{"send", "--port", "COM5"} << false;
    QTest::newRow("frame") << QStringList{"frame"} << false;
    QTest::newRow("ports") << QStringList{"ports", "--verbose"} << false;
    QTest::newRow("identify") << QStringList{"identify", "--port", "COM5"} << false;
    QTest::newRow("log") << QStringList{"log"} << false;
    QTest::newRow("board") << QStringList{"board", "--pty"} << false;
    QTest::newRow("board's help, window or not") << QStringList{"board", "--window", "--help"} << false;
    QTest::newRow("no command") << QStringList{} << false;
    QTest::newRow("a command named serve as a value") << QStringList{"send", "serve"} << false;
    QTest::newRow("serve") << QStringList{"serve", "--port", "COM5"} << true;
    QTest::newRow("serve's help") << QStringList{"serve", "--help"} << true;
    QTest::newRow("board window") << QStringList{"board", "--pty", "--window"} << true;
  }
  void onlyServeAndTheWindowNeedThePart() {
    QFETCH(QStringList, args);
    QFETCH(bool, inPart);
    QCOMPARE(cli::RunsInPart(QStringList{QStringLiteral("kalden")} + args), inPart);
  }

  void portsMapHasAHelpOfItsOwn() {
    qputenv("COLUMNS", "80");
    const Output o = run({QStringLiteral("ports"), QStringLiteral("unmap"), QStringLiteral("--help")});
    QCOMPARE(o.code, 0);
    QCOMPARE(o.out, QStringLiteral("Usage: kalden ports unmap COMn\n\n"
                                   "Removes the port name from your port map file; the machine's map or the\n"
                                   "built-in table applies to it again.\n"));
  }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
