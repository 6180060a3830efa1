// The send log: what a line holds and that it reads back whatever a port
// name or a typed frame text contains, the cap with its older file, the
// file kept open across a removal or a rotation, and that a log which
// cannot be written leaves the caller alone.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "serial/SendLog.h"

using serial::SendRecord;

Q_DECLARE_METATYPE(SendRecord)

class TestSendLog : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_state;

 private slots:
  void init() {
    m_state = std::make_unique<QTemporaryDir>();
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
  }

  void pathFollowsTheStateFolder() {
    QCOMPARE(serial::SendLogPath(), m_state->path() + "/kalden/send.log");
    qputenv("XDG_STATE_HOME", "relative/state");  // ignored, as the XDG rules ask
    QVERIFY(serial::SendLogPath().endsWith("/.local/state/kalden/send.log"));
    QVERIFY(QDir::isAbsolutePath(serial::SendLogPath()));
  }

  void lineHoldsTimeProgramPortFrameCountsAndResult() {
    const QString line = serial::FormatSendRecord(
        {"serve", "COM5", "/dev/boardU0", "FF D3 02 00 78 00 FA FD", 8, 8, "sent"});
    static const QRegularExpression form(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z) serve COM5 /dev/boardU0 )"
        R"(\[FF D3 02 00 78 00 FA FD\] 8/8 sent$)");
    QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
  }

  void recordsReadBack_data() {
    QTest::addColumn<SendRecord>("record");
    QTest::newRow("plain") << SendRecord{"send", "COM5", "/dev/pts/3", "FF D0 02 00 32 00 FA FD", 8, 8, "sent"};
    QTest::newRow("no device") << SendRecord{"window",          "COM9", "", "FF D0 02 00 32 00 FA FD", 0, 8,
                                             "no device mapped"};
    QTest::newRow("empty port box") << SendRecord{"window",          "", "", "FF D0 02 00 32 00 FA FD", 0, 8,
                                                  "no device mapped"};
    QTest::newRow("typed address with brackets and spaces")
        << SendRecord{"window", "COM1", "/dev/serial/by-id/usb a b",  "FF [x] ] 02 00 32 00 FA FD",
                      0,        0,      "frame text does not convert"};
    QTest::newRow("line end and backslash in the text")
        << SendRecord{"window", "COM1", "/dev/boardS0", "FF D0\n02\\x41\r", 0, 0, "frame text does not convert"};
  }
  void recordsReadBack() {
    QFETCH(SendRecord, record);
    const QString line = serial::FormatSendRecord(record);
    QVERIFY(!line.contains('\n') && !line.contains('\r'));
    const auto back = serial::ParseSendRecord(line);
    QVERIFY2(back, qPrintable(line));
    QCOMPARE(back->program, record.program);
    QCOMPARE(back->portName, record.portName);
    QCOMPARE(back->device, record.device);
    QCOMPARE(back->frameText, record.frameText);
    QCOMPARE(back->written, record.written);
    QCOMPARE(back->due, record.due);
    QCOMPARE(back->result, record.result);
  }

  void appendsAndReadsInOrder() {
    for (int i = 0; i < 5; ++i)
      QVERIFY(serial::AppendSendRecord(
                  {"send", "COM5", "/dev/pts/3", QString("FF D%1 02 00 32 00 FA FD").arg(i), 8, 8, "sent"})
                  .ok());
    const QStringList all = serial::ReadSendLog().lines;
    QCOMPARE(all.size(), 5);
    QVERIFY(all[0].contains("[FF D0 "));
    const QStringList last = serial::ReadSendLog(2).lines;
    QCOMPARE(last.size(), 2);
    QVERIFY(last[1].contains("[FF D4 "));
  }

  // A file of the log that is refused reads as empty and comes back with
  // the lines of the other one, named with why; a missing one is no refusal.
  void aRefusedFileIsPassedOverWithTheLines_data() {
    QTest::addColumn<QString>("refused");
    QTest::newRow("the older file") << ".1";
    QTest::newRow("the current file") << "";
  }
  void aRefusedFileIsPassedOverWithTheLines() {
    QFETCH(QString, refused);
    QVERIFY(serial::AppendSendRecord({"send", "COM5", "/dev/pts/3", "FF D1", 2, 2, "sent"}).ok());
    QVERIFY(serial::ReadSendLog().passedOver.isEmpty());
    const QString path = serial::SendLogPath();
    const QString other = refused.isEmpty() ? path + ".1" : path;
    const QString fifo = path + refused;
    if (refused.isEmpty())
      QVERIFY(QFile::rename(path, other));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const serial::SendLogLines log = serial::ReadSendLog();
    QCOMPARE(log.lines.size(), 1);
    QVERIFY(log.lines[0].contains("[FF D1]"));
    QCOMPARE(log.passedOver.size(), 1);
    QCOMPARE(log.passedOver[0].path, fifo);
    QCOMPARE(log.passedOver[0].why, QString("it is a FIFO, not a regular file"));
  }

  void capKeepsOneOlderFile() {
    const SendRecord r{"serve", "COM5", "/dev/pts/3", "FF D3 02 00 78 00 FA FD", 8, 8, "sent"};
    const qint64 lineSize = serial::FormatSendRecord(r).toUtf8().size() + 1;
    const int perFile = int(serial::SendLogCap / lineSize) + 1;
    // Past the cap twice over: the first file is gone, one older file stays.
    for (int i = 0; i < 2 * perFile + 10; ++i)
      QVERIFY(serial::AppendSendRecord(r).ok());
    const QString path = serial::SendLogPath();
    QVERIFY(QFile::exists(path + ".1"));
    QVERIFY(!QFile::exists(path + ".2"));
    QVERIFY(QFileInfo(path).size() <= serial::SendLogCap);
    QVERIFY(QFileInfo(path + ".1").size() <= serial::SendLogCap + lineSize);
    // Every line that is kept is whole.
    for (const QString& line : serial::ReadSendLog().lines)
      QVERIFY(serial::ParseSendRecord(line));
  }

  // The log is kept open between lines: whatever is done to the file in
  // between (logrotate, a user clearing it), the next line lands at the
  // path, and a file renamed away keeps only what was written before.
  void linesLandAfterTheFileIsMoved_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("removed") << "remove";
    QTest::newRow("rotated") << "rename";
    QTest::newRow("replaced by a new file") << "replace";
    QTest::newRow("removed with its folder") << "remove folder";
  }
  void linesLandAfterTheFileIsMoved() {
    QFETCH(QString, change);
    const QString path = serial::SendLogPath();
    serial::SendLogTarget writer(path);  // as serve's writer: the path found once
    for (serial::SendLogTarget* log : {&serial::ProcessSendLog(), &writer}) {
      QVERIFY(serial::AppendSendRecord({"send", "COM5", "", "FF D1", 2, 2, "sent"}, *log).ok());
      const QString moved = path + ".1";
      QFile::remove(moved);
      if (change == "remove") {
        QVERIFY(QFile::remove(path));
      } else if (change == "rename") {
        QVERIFY(QFile::rename(path, moved));
      } else if (change == "replace") {
        QVERIFY(QFile::remove(path));
        QFile fresh(path);
        QVERIFY(fresh.open(QIODevice::WriteOnly));
      } else {
        QVERIFY(QDir(QFileInfo(path).path()).removeRecursively());
      }
      const host::Result<void, QString> again = serial::AppendSendRecord(
          {"send", "COM5", "", "FF D2", 2, 2, "sent"}, *log);
      QVERIFY2(again.ok(), again.ok() ? "" : qPrintable(again.failure()));
      const QStringList lines = serial::ReadSendLog().lines;
      QCOMPARE(lines.size(), change == "rename" ? 2 : 1);
      QVERIFY2(lines.last().contains("[FF D2]"), qPrintable(lines.last()));
      QFile::remove(path);
    }
  }

  // Writers that each keep the file open (the window and kalden, serve's
  // writer thread) still put whole lines, never one inside another.
  void severalWritersWriteWholeLines() {
    const QString path = serial::SendLogPath();
    constexpr int writers = 4, lines = 300;
    const QString text = QString("FF D0 02 00 32 00 FA FD ").repeated(20);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
      threads.emplace_back([&, w] {
        serial::SendLogTarget log(path);
        for (int i = 0; i < lines; ++i)
          (void)serial::AppendSendRecord({QString("w%1").arg(w), "COM5", "", text, 8, 8, "sent"}, log);
      });
    for (std::thread& t : threads)
      t.join();
    const QStringList all = serial::ReadSendLog().lines;
    QCOMPARE(all.size(), writers * lines);
    for (const QString& line : all) {
      const auto record = serial::ParseSendRecord(line);
      QVERIFY2(record && record->frameText == text, qPrintable(line));
    }
  }

  // The log says why it cannot take a line, and quickly: the sender tells
  // its user and sends on.
  void anUnwritableFolderSaysWhyAndHoldsNothingUp() {
    // The state folder is a plain file: nothing can be made under it.
    QFile blocker(m_state->filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_STATE_HOME", QFile::encodeName(blocker.fileName()));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100; ++i) {
      const host::Result<void, QString> appended = serial::AppendSendRecord(
          {"send", "COM5", "", "FF", 1, 1, "sent"});
      QVERIFY(!appended.ok());
      QCOMPARE(appended.failure(), "cannot write the send log " + blocker.fileName() +
                                       "/kalden/send.log: cannot make the folder " + blocker.fileName() +
                                       "/kalden");
    }
    QVERIFY(t.elapsed() < 2000);
    QVERIFY(serial::ReadSendLog().lines.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestSendLog)
#include "tst_sendlog.moc"
