// The safe open on its own: what a read takes and refuses, where the read
// limit falls, what an append makes, and which links root follows.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "host/SafeFile.h"
#include "tests/support/ThingsInTheWay.h"

using namespace host;

class TestSafeFile : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> m_dir;

  QString path(const QString& name = "file") const { return m_dir->filePath(name); }
  void write(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
  }

  // Every kind of thing in a file's place is refused at once, in words that
  // say what it is; nothing at all is no refusal.
  void aReadTakesOnlyARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("fifo") << "fifo"
                          << "it is a FIFO, not a regular file";
    QTest::newRow("folder") << "folder"
                            << "it is a folder, not a regular file";
    QTest::newRow("socket") << "socket"
                            << "it is a socket, not a regular file";
    QTest::newRow("device link") << "device link"
                                 << "it is a link to /dev/null, which is a character device";
    QTest::newRow("full link") << "full link"
                               << "it is a link to /dev/full, which is a character device";
    QTest::newRow("fifo link") << "fifo link"
                               << "which is a FIFO, not a regular file";
    QTest::newRow("dangling") << "dangling"
                              << "which does not exist";
  }
  void aReadTakesOnlyARegularFile() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QVERIFY(ReadSafeFile(path()).missing);
    if (const QString cannot = testing::MakeThingAt(kind, path()); !cannot.isEmpty())
      QSKIP(qPrintable(cannot));
    const SafeRead read = ReadSafeFile(path());
    QVERIFY(!read.missing);
    QVERIFY2(read.why.contains(why), qPrintable(read.why));
    QVERIFY(read.bytes.isEmpty());
    const Result<qint64, QString> appended = AppendSafeFile(path(), "line\n");
    QVERIFY(!appended);
    QVERIFY2(appended.failure().contains(why), qPrintable(appended.failure()));
    QVERIFY2(!SafeWriteTarget(path()).ok(), qPrintable(kind));
  }

  // The limit is a size a file may have; one byte more and it is refused
  // as a whole, never read in part.
  void theLimitIsInclusive_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty") << 0 << true;
    QTest::newRow("at the limit") << 4096 << true;
    QTest::newRow("a byte past") << 4097 << false;
    QTest::newRow("far past") << 100000 << false;
  }
  void theLimitIsInclusive() {
    QFETCH(int, size);
    QFETCH(bool, taken);
    write(path(), QByteArray(size, 'x'));
    const SafeRead read = ReadSafeFile(path(), 4096);
    QCOMPARE(read.ok(), taken);
    QCOMPARE(read.bytes.size(), taken ? size : 0);
    if (!taken)
      QCOMPARE(read.why, QString("it is larger than 4096 bytes"));
    QCOMPARE(SizeText(SafeReadLimit), QString("1 MiB"));
  }

  void anAppendMakesTheFileAndAddsToIt() {
    QCOMPARE(AppendSafeFile(path(), "one\n").valueOr(-1), qint64(4));
    QCOMPARE(AppendSafeFile(path(), "two\n").valueOr(-1), qint64(8));
    QCOMPARE(ReadSafeFile(path()).bytes, QByteArray("one\ntwo\n"));
  }

  // Root with a user's files in reach: a read follows root's own links,
  // and a user's only into that user's files or root's; a write follows no
  // link of theirs and goes into no file of theirs.
  void rootFollowsNoLinkIntoAnotherUsersPlace_data() {
    QTest::addColumn<uid_t>("linkOwner");
    QTest::addColumn<uid_t>("fileOwner");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");
    QTest::newRow("root's own file") << uid_t(0) << uid_t(0) << false << true << true;
    QTest::newRow("a user's file") << uid_t(0) << uid_t(65534) << false << true << false;
    QTest::newRow("root's link to root's file") << uid_t(0) << uid_t(0) << true << true << true;
    QTest::newRow("root's link to a user's file") << uid_t(0) << uid_t(65534) << true << true << false;
    QTest::newRow("a user's link to root's file") << uid_t(65534) << uid_t(0) << true << true << false;
    QTest::newRow("a user's link to their own file") << uid_t(65534) << uid_t(65534) << true << true << false;
    QTest::newRow("a user's link to a third one's file") << uid_t(65534) << uid_t(65533) << true << false << false;
  }
  void rootFollowsNoLinkIntoAnotherUsersPlace() {
    QFETCH(uid_t, linkOwner);
    QFETCH(uid_t, fileOwner);
    QFETCH(bool, link);
    QFETCH(bool, readable);
    QFETCH(bool, writable);
    if (::geteuid() != 0)
      QSKIP("only root can show this");
    const QString file = path("target");
    write(file, "[Ports]\n");
    QCOMPARE(::chown(QFile::encodeName(file).constData(), fileOwner, fileOwner), 0);
    QString opened = file;
    if (link) {
      opened = path("link");
      QVERIFY(QFile::link(file, opened));
      QCOMPARE(::lchown(QFile::encodeName(opened).constData(), linkOwner, linkOwner), 0);
    }
    const SafeRead read = ReadSafeFile(opened);
    QVERIFY2(read.ok() == readable, qPrintable(read.why));
    QCOMPARE(read.bytes, readable ? QByteArray("[Ports]\n") : QByteArray());
    const SafeTarget target = SafeWriteTarget(opened);
    QVERIFY2(target.ok() == writable, qPrintable(target.why));
    QCOMPARE(AppendSafeFile(opened, "x\n").ok(), writable);
    QCOMPARE(ReplaceSafeFile(opened, [](const QByteArray& b) { return b + "y\n"; }).ok(), writable);
    QCOMPARE(QFileInfo(file).size(), writable ? 12 : 8);
  }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
