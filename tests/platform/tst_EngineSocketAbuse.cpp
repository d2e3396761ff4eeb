// The engine's socket against other local users and misbehaving clients, with real processes:
// another user's runtime folder or socket is refused by the status command with a message naming
// it; the engine keeps answering after it ran out of file handles; a client that announces a
// huge frame is dropped without the engine holding its bytes.

#include "HeadlessProcess.h"
#include "platform/SingleInstance.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kAttacker = QStringLiteral("tpmtestuser");

bool run(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return false;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A connected, non-blocking local socket, or -1; tries again while the engine's queue of
// waiting connections is full.
int connectRaw(const QString& path, int timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN)
            return -1;
        QTest::qWait(1);
    }
    return -1;
}

qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

class TestEngineSocketAbuse : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;

    // Starts the engine (optionally under prlimit) and waits until the status command answers.
    bool startEngine(QProcess& engine, const QProcessEnvironment& env,
                     const QStringList& prefix = {}) {
        engine.setProcessEnvironment(env);
        if (prefix.isEmpty())
            engine.start(HeadlessProcess::programPath(), {"--headless"});
        else
            engine.start(prefix.first(),
                         prefix.mid(1) + QStringList{HeadlessProcess::programPath(), "--headless"});
        if (!engine.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            if (HeadlessProcess::status(env).code == 0)
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    static void stopEngine(QProcess& engine) {
        engine.terminate();
        if (!engine.waitForFinished(10000)) {
            engine.kill();
            engine.waitForFinished(5000);
        }
    }

    static QString enginePath(const QString& dataDir, const QString& runtime) {
        return QDir(runtime).filePath(SingleInstance::serverNameFor(dataDir) + ".engine");
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        // The client side of the handle test holds more than a thousand connections.
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = qMin<rlim_t>(limit.rlim_max, 4096);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }

    void otherUsersSocketRefused_data() {
        QTest::addColumn<bool>("fallbackFolder");
        // XDG_RUNTIME_DIR unset: the other user made the fallback runtime folder first and put
        // a socket where an engine without a private folder would have listened.
        QTest::newRow("other user's fallback folder") << true;
        // A private runtime folder of our own, holding a socket of another user.
        QTest::newRow("other user's socket in our folder") << false;
    }

    void otherUsersSocketRefused() {
        QFETCH(bool, fallbackFolder);
        if (::geteuid() != 0)
            QSKIP("needs root to act as a second local user");
        QString output;
        if (!run("id", {"-u", kAttacker}))
            QVERIFY2(run("useradd", {"--system", "--no-create-home", kAttacker}, &output),
                     qPrintable(output));
        QVERIFY(run("id", {"-u", kAttacker}, &output));
        const uint attackerUid = output.trimmed().toUInt();

        // A temporary folder both users share, as /tmp is.
        QTemporaryDir shared;
        QVERIFY(shared.isValid());
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        const QString victimData = m_home.filePath("victim-data");
        QVERIFY(QDir().mkpath(victimData));
        // The socket's name holds $USER (set or not), the fallback folder's the account name.
        const QString user = qEnvironmentVariable("USER");
        QVERIFY(run("id", {"-un"}, &output));
        const QString account = output.trimmed();

        // The other user runs an engine of their own, whose socket is named for our user (a
        // name anybody can work out) and moved to where ours is looked for.
        const QString attackerRuntime = QDir(shared.path()).filePath("attacker-runtime");
        const QString attackerData = QDir(shared.path()).filePath("attacker-data");
        QVERIFY(run("runuser",
                    {"-u", kAttacker, "--", "mkdir", "-m", "0700", attackerRuntime, attackerData}));
        QProcessEnvironment attackerEnv = HeadlessProcess::environment(
            QDir(shared.path()).filePath("attacker-home"), attackerData, attackerRuntime);
        attackerEnv.insert("USER", user);
        attackerEnv.insert("TMPDIR", shared.path());
        QProcess attacker;
        attacker.setProcessEnvironment(attackerEnv);
        // setpriv runs the program itself, so that ending the process ends the engine.
        attacker.start("setpriv", {"--reuid=" + kAttacker, "--regid=" + kAttacker, "--init-groups",
                                   "--", HeadlessProcess::programPath(), "--headless"});
        QVERIFY(attacker.waitForStarted(5000));
        const auto stopAttacker = qScopeGuard([&attacker] { stopEngine(attacker); });
        const QString planted = enginePath(attackerData, attackerRuntime);
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(planted),
                                  attacker.readAllStandardError().constData(), 15000);

        QProcessEnvironment env = HeadlessProcess::environment(m_home.path(), victimData);
        env.insert("TMPDIR", shared.path());
        QString refusedPath;
        if (fallbackFolder) {
            env.remove("XDG_RUNTIME_DIR");
            const QString fallback = QDir(shared.path()).filePath("runtime-" + account);
            QVERIFY(run("runuser", {"-u", kAttacker, "--", "mkdir", "-m", "0700", fallback}));
            QVERIFY(run("runuser", {"-u", kAttacker, "--", "mv", planted,
                                    enginePath(victimData, shared.path())}));
            refusedPath = fallback;
        } else {
            const QString ours = m_home.filePath("runtime");
            QVERIFY(QFile::rename(planted, enginePath(victimData, ours)));
            refusedPath = enginePath(victimData, ours);
        }
        QCOMPARE(QFileInfo(refusedPath).ownerId(), attackerUid);

        const HeadlessProcess::StatusResult result = HeadlessProcess::status(env);
        QVERIFY2(result.code == 3, qPrintable(result.out + result.errors));
        QVERIFY2(result.errors.contains(refusedPath) && result.errors.contains("不可信") &&
                     result.errors.contains("另一个用户"),
                 qPrintable(result.errors));
    }

    // Far more connections than the engine may hold handles: it drops what it cannot take and
    // answers again once they are closed.
    void answersAfterRunningOutOfHandles() {
        QTemporaryDir data;
        const QProcessEnvironment env = HeadlessProcess::environment(m_home.path(), data.path());
        QProcess engine;
        QVERIFY(startEngine(engine, env, {"prlimit", "--nofile=256:256", "--"}));
        const QString path = enginePath(data.path(), m_home.filePath("runtime"));
        QList<int> connections;
        for (int i = 0; i < 1100; ++i) {
            const int fd = connectRaw(path, 2000);
            if (fd >= 0)
                connections << fd;
        }
        QTest::qWait(500);
        for (int fd : std::as_const(connections))
            ::close(fd);
        QVERIFY2(connections.size() > 300, qPrintable(QString::number(connections.size())));

        HeadlessProcess::StatusResult result;
        QElapsedTimer clock;
        clock.start();
        do {
            QTest::qWait(200);
            result = HeadlessProcess::status(env);
        } while (result.code != 0 && clock.elapsed() < 10000);
        stopEngine(engine);
        QVERIFY2(result.code == 0, qPrintable(result.errors));
        QCOMPARE(engine.exitCode(), 0);
    }

    // A client announcing a 2 GB frame and sending on: dropped, its bytes not kept.
    void oversizedFrameDropped() {
        QTemporaryDir data;
        const QProcessEnvironment env = HeadlessProcess::environment(m_home.path(), data.path());
        QProcess engine;
        QVERIFY(startEngine(engine, env));
        const qint64 before = residentKb(engine.processId());
        QVERIFY(before > 0);

        const int fd = connectRaw(enginePath(data.path(), m_home.filePath("runtime")), 2000);
        QVERIFY(fd >= 0);
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        timeval timeout{2, 0}; // a send the engine stops reading ends after 2 s
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        const unsigned char header[4] = {0x00, 0x00, 0x00, 0x80}; // 2^31, little-endian
        QCOMPARE(::send(fd, header, sizeof header, MSG_NOSIGNAL), ssize_t(sizeof header));
        const QByteArray chunk(1 << 20, 'x');
        qint64 sent = 0;
        while (sent < 256LL << 20) {
            const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        QTest::qWait(500);
        const qint64 after = residentKb(engine.processId());
        ::close(fd);
        const HeadlessProcess::StatusResult result = HeadlessProcess::status(env);
        stopEngine(engine);
        qInfo("sent %lld MB; engine memory %lld kB before, %lld kB after", sent >> 20, before,
              after);
        QVERIFY2(after - before < 32 * 1024,
                 qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(before).arg(after)));
        QVERIFY2(result.code == 0, qPrintable(result.errors));
    }

    // A windowless engine whose status socket is gone: a later start with a window must not
    // claim to have brought a window to the front, since none answered.
    void laterStartClaimsNoWindow() {
        QTemporaryDir data;
        const QProcessEnvironment env = HeadlessProcess::environment(m_home.path(), data.path());
        QProcess engine;
        QVERIFY(startEngine(engine, env));
        QVERIFY(QFile::remove(enginePath(data.path(), m_home.filePath("runtime"))));
        QProcess later;
        later.setProcessEnvironment(env);
        later.start(HeadlessProcess::programPath(), {});
        const bool ended = later.waitForFinished(15000);
        stopEngine(engine);
        QVERIFY(ended);
        const QString errors = QString::fromLocal8Bit(later.readAllStandardError());
        QVERIFY2(errors.contains("already running"), qPrintable(errors));
        QVERIFY2(!errors.contains("brought to the front"), qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TestEngineSocketAbuse)
#include "tst_EngineSocketAbuse.moc"
