// Reading music without being held by the file: what is no regular file is refused from its
// metadata, and a read that hangs is given up after its time limit while its thread goes on.

#include "platform/MusicFile.h"

#include <QDir>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestMusicFile : public QObject {
    Q_OBJECT
private slots:
    void refusesWhatIsNoRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refused");
        QTest::newRow("regular file") << "file" << false;
        QTest::newRow("link to a regular file") << "link" << false;
        QTest::newRow("FIFO") << "fifo" << true;
        QTest::newRow("link to a FIFO") << "fifo-link" << true;
        QTest::newRow("folder") << "folder" << true;
        QTest::newRow("character device") << "device" << true;
        QTest::newRow("UNIX socket") << "socket" << true;
    }

    void refusesWhatIsNoRegularFile() {
        QFETCH(QString, kind);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QString path = dir.filePath("music.mp3");
        QLocalServer server;
        const QString fifo = dir.filePath("pipe");
        if (kind == "file" || kind == "link") {
            QFile f(dir.filePath("real.mp3"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ID3");
            f.close();
            if (kind == "file")
                path = f.fileName();
            else
                QVERIFY(QFile::link(f.fileName(), path));
        } else if (kind == "fifo" || kind == "fifo-link") {
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            if (kind == "fifo")
                path = fifo;
            else
                QVERIFY(QFile::link(fifo, path));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "device") {
            path = "/dev/zero";
        } else {
            QVERIFY(server.listen(path));
        }
        // Neither call may block: a FIFO with no writer would hold an ordinary open forever.
        QCOMPARE(!NotRegularFileRefusal(path).isEmpty(), refused);
        QString error;
        const int fd = OpenRegularFile(path, &error);
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(fd < 0, refused);
        if (refused)
            QCOMPARE(error, QStringLiteral("音乐文件不是普通文件: %1").arg(path));
    }

    // A read that outlives its limit is given up; the same file is refused at once while that
    // read still hangs, and read again once it ended.
    void hangingReadGivenUp() {
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        std::atomic<bool> abandoned{false};
        const QString path = QStringLiteral("/net/hung/bell.mp3");
        QString error;
        const bool done = RunWithTimeLimit(
            path,
            [&] {
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                finished = true;
            },
            [&] { abandoned = true; }, 100, &error);
        QVERIFY(!done);
        QVERIFY(!finished);
        QVERIFY2(error.contains(path) && error.contains(QStringLiteral("超时")), qPrintable(error));

        bool ran = false;
        error.clear();
        QVERIFY(!RunWithTimeLimit(
            path, [&] { ran = true; }, [] {}, 5000, &error));
        QVERIFY(!ran);
        QVERIFY(error.contains(path));

        release = true;
        QTRY_VERIFY(abandoned.load());
        QVERIFY(finished);
        QTRY_VERIFY(RunWithTimeLimit(
            path, [&] { ran = true; }, [] {}, 5000, nullptr));
        QVERIFY(ran);
    }
};

QTEST_GUILESS_MAIN(TestMusicFile)
#include "tst_MusicFile.moc"
