// The safe open on its own: what a read takes and refuses, where the read
// limit falls, whether others may read the file, what an append makes, and
// whose links are followed where.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/SafeFile.h"
#include "tests/support/ThingsInTheWay.h"

using namespace host;

class TestSafeFile : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> m_dir;

  QString path(const QString& name = "file") const { return m_dir->filePath(name); }
  static QString userName(uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
  }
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

  // Whether others than the owner may read what was read, for a caller
  // that keeps a secret there; a link is judged by the file it leads to.
  void aReadSaysWhetherOthersMayRead_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughALink");
    QTest::addColumn<bool>("othersMayRead");
    QTest::newRow("the owner's alone") << 0600 << false << false;
    QTest::newRow("read-only, the owner's alone") << 0400 << false << false;
    QTest::newRow("the group may read") << 0640 << false << true;
    QTest::newRow("everyone may read") << 0604 << false << true;
    QTest::newRow("as a new file usually is") << 0644 << false << true;
    QTest::newRow("a link to the owner's alone") << 0600 << true << false;
    QTest::newRow("a link to what everyone may read") << 0644 << true << true;
  }
  void aReadSaysWhetherOthersMayRead() {
    QFETCH(int, mode);
    QFETCH(bool, throughALink);
    QFETCH(bool, othersMayRead);
    write(path(), "secret\n");
    QCOMPARE(::chmod(QFile::encodeName(path()).constData(), mode_t(mode)), 0);
    if (throughALink)
      QVERIFY(QFile::link(path(), path("link")));
    const SafeRead read = ReadSafeFile(path(throughALink ? "link" : "file"));
    QVERIFY2(read.ok(), qPrintable(read.why));
    QCOMPARE(read.bytes, QByteArray("secret\n"));
    QCOMPARE(read.othersMayRead, othersMayRead);
  }

  void anAppendMakesTheFileAndAddsToIt() {
    QCOMPARE(AppendSafeFile(path(), "one\n").valueOr(-1), qint64(4));
    QCOMPARE(AppendSafeFile(path(), "two\n").valueOr(-1), qint64(8));
    QCOMPARE(ReadSafeFile(path()).bytes, QByteArray("one\ntwo\n"));
  }

  // Root with a user's files in reach: a read follows root's own links,
  // and a user's only into that user's files, wherever the link stands on
  // the way (the file's own name, a folder, the end of root's link); a
  // write follows no link of theirs and goes into no file of theirs. A
  // refusal names the link and its owner.
  void rootFollowsNoLinkIntoAnotherUsersPlace_data() {
    QTest::addColumn<QString>("way");  // "file", "link", "folder link" or "root's link to a link"
    QTest::addColumn<uid_t>("linkOwner");
    QTest::addColumn<uid_t>("fileOwner");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");
    QTest::newRow("root's own file") << "file" << uid_t(0) << uid_t(0) << true << true;
    QTest::newRow("a user's file") << "file" << uid_t(0) << uid_t(65534) << true << false;
    QTest::newRow("root's link to root's file") << "link" << uid_t(0) << uid_t(0) << true << true;
    QTest::newRow("root's link to a user's file") << "link" << uid_t(0) << uid_t(65534) << true << false;
    QTest::newRow("a user's link to root's file") << "link" << uid_t(65534) << uid_t(0) << false << false;
    QTest::newRow("a user's link to their own file") << "link" << uid_t(65534) << uid_t(65534) << true << false;
    QTest::newRow("a user's link to a third one's file")
        << "link" << uid_t(65534) << uid_t(65533) << false << false;
    QTest::newRow("a user's folder link to root's file")
        << "folder link" << uid_t(65534) << uid_t(0) << false << false;
    QTest::newRow("a user's folder link to their own file")
        << "folder link" << uid_t(65534) << uid_t(65534) << true << false;
    QTest::newRow("root's link to root's link") << "root's link to a link" << uid_t(0) << uid_t(0) << true << true;
    QTest::newRow("root's link to a user's link to root's file")
        << "root's link to a link" << uid_t(65534) << uid_t(0) << false << false;
  }
  void rootFollowsNoLinkIntoAnotherUsersPlace() {
    QFETCH(QString, way);
    QFETCH(uid_t, linkOwner);
    QFETCH(uid_t, fileOwner);
    QFETCH(bool, readable);
    QFETCH(bool, writable);
    if (::geteuid() != 0)
      QSKIP("only root can show this");
    QVERIFY(QDir(m_dir->path()).mkdir("real"));
    const QString file = path("real/target");
    write(file, "[Ports]\n");
    QCOMPARE(::chown(QFile::encodeName(file).constData(), fileOwner, fileOwner), 0);
    QString opened = file;
    QString link;  // the link of linkOwner's on the way
    if (way == "link") {
      opened = link = path("link");
      QVERIFY(QFile::link(file, link));
    } else if (way == "folder link") {
      link = path("folder");
      QVERIFY(QFile::link(path("real"), link));
      opened = link + "/target";
    } else if (way == "root's link to a link") {
      link = path("link");
      QVERIFY(QFile::link(file, link));
      opened = path("root's link");
      QVERIFY(QFile::link(link, opened));
    }
    if (!link.isEmpty())
      QCOMPARE(::lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);
    const SafeRead read = ReadSafeFile(opened);
    QVERIFY2(read.ok() == readable, qPrintable(read.why));
    QCOMPARE(read.bytes, readable ? QByteArray("[Ports]\n") : QByteArray());
    if (!readable) {
      QVERIFY2(read.why.contains(QStringLiteral("link of %1 (uid %2)").arg(userName(linkOwner)).arg(linkOwner)),
               qPrintable(read.why));
      // The path in the line names the link itself; a link further on is
      // named in the reason.
      if (link != opened)
        QVERIFY2(read.why.contains(link), qPrintable(read.why));
    }
    const SafeTarget target = SafeWriteTarget(opened);
    QVERIFY2(target.ok() == writable, qPrintable(target.why));
    QCOMPARE(AppendSafeFile(opened, "x\n").ok(), writable);
    QCOMPARE(ReplaceSafeFile(opened, [](const QByteArray& b) { return b + "y\n"; }).ok(), writable);
    QCOMPARE(QFileInfo(file).size(), writable ? 12 : 8);
  }

  // The same rule for an ordinary user: another user's link leads only
  // into that user's files, not into the reader's own (where it would show
  // the reader's file to whoever reads what the program makes of it).
  // Root's links and the reader's own lead anywhere.
  void aUserFollowsAnotherUsersLinkOnlyIntoTheirFiles_data() {
    QTest::addColumn<uid_t>("linkOwner");
    QTest::addColumn<uid_t>("fileOwner");
    QTest::addColumn<bool>("readable");
    QTest::newRow("another user's link to the reader's file") << uid_t(65533) << uid_t(65534) << false;
    QTest::newRow("another user's link to root's file") << uid_t(65533) << uid_t(0) << false;
    QTest::newRow("another user's link to their own file") << uid_t(65533) << uid_t(65533) << true;
    QTest::newRow("root's link to the reader's file") << uid_t(0) << uid_t(65534) << true;
    QTest::newRow("the reader's link to root's file") << uid_t(65534) << uid_t(0) << true;
  }
  void aUserFollowsAnotherUsersLinkOnlyIntoTheirFiles() {
    QFETCH(uid_t, linkOwner);
    QFETCH(uid_t, fileOwner);
    QFETCH(bool, readable);
    if (::geteuid() != 0)
      QSKIP("only root can make other users' links");
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    const QString file = path("target");
    write(file, "[Ports]\n");
    QCOMPARE(::chown(QFile::encodeName(file).constData(), fileOwner, fileOwner), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const QString link = path("link");
    QVERIFY(QFile::link(file, link));
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);
    // The test has no other thread, so the whole process may read as the
    // other user for a moment.
    QCOMPARE(::seteuid(65534), 0);
    const SafeRead read = ReadSafeFile(link);
    QCOMPARE(::seteuid(0), 0);
    QVERIFY2(read.ok() == readable, qPrintable(read.why));
    QCOMPARE(read.bytes, readable ? QByteArray("[Ports]\n") : QByteArray());
  }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
