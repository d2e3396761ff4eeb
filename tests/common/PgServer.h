#pragma once

// A real PostgreSQL 15 server for one test program, in a temporary folder, reached only through
// a unix socket there (no TCP port to collide with). PostgreSQL refuses to run as root: a test
// run as root runs the server as kPgTestUser, whom scripts/setup.sh creates.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

class PgServer {
public:
    static constexpr const char* kPgTestUser = "tpm-pgtest";
    static QString binDir() { return QStringLiteral("/usr/lib/postgresql/15/bin"); }

    ~PgServer() { stop(); }

    // initdb (superuser "tpm", trust on the socket) and start; false with the reason.
    bool create(QString* error) {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"), error);
        if (!QFile::exists(binDir() + QStringLiteral("/initdb")))
            return fail(QStringLiteral("PostgreSQL 15 is not installed (scripts/setup.sh)"), error);
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam(kPgTestUser);
            if (!user)
                return fail(QStringLiteral("user %1 is missing (scripts/setup.sh makes it)")
                                .arg(kPgTestUser),
                            error);
            if (::chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) !=
                0)
                return fail(QStringLiteral("cannot hand the folder to %1").arg(kPgTestUser), error);
        }
        return run(binDir() + QStringLiteral("/initdb"),
                   {"-D", dataDir(), "-U", "tpm", "-A", "trust", "-E", "UTF8", "--no-sync",
                    "--locale=C.UTF-8"},
                   error) &&
               start(error);
    }

    bool start(QString* error) {
        const QString options =
            QStringLiteral("-k %1 -c listen_addresses='' -p 5432 -c fsync=off").arg(m_dir.path());
        m_running = run(binDir() + QStringLiteral("/pg_ctl"),
                        {"-D", dataDir(), "-l", m_dir.filePath("server.log"), "-o", options, "-w",
                         "-t", "30", "start"},
                        error);
        return m_running;
    }

    bool stop(QString* error = nullptr) {
        if (!m_running)
            return true;
        QString ignored;
        m_running = !run(binDir() + QStringLiteral("/pg_ctl"),
                         {"-D", dataDir(), "-m", "fast", "-w", "-t", "30", "stop"},
                         error ? error : &ignored);
        return !m_running;
    }

    QString connInfo() const {
        return QStringLiteral("host=%1 port=5432 user=tpm dbname=postgres").arg(m_dir.path());
    }

    // Runs SQL with psql; the unaligned, tuples-only output (trimmed).
    bool sql(const QString& statements, QString* out, QString* error) {
        QProcess psql;
        psql.start(
            binDir() + QStringLiteral("/psql"),
            {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", connInfo(), "-c", statements});
        if (!psql.waitForFinished(30000) || psql.exitCode() != 0)
            return fail(QString::fromUtf8(psql.readAllStandardError()), error);
        if (out)
            *out = QString::fromUtf8(psql.readAllStandardOutput()).trimmed();
        return true;
    }

private:
    QString dataDir() const { return m_dir.filePath("data"); }

    static bool fail(const QString& text, QString* error) {
        if (error)
            *error = text;
        return false;
    }

    // A server program, as kPgTestUser when the test runs as root.
    bool run(const QString& program, const QStringList& args, QString* error) {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        if (::geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{"-u", kPgTestUser, "--", program} + args);
        else
            p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return fail(program + QStringLiteral(": ") +
                            QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString(),
                        error);
        return true;
    }

    QTemporaryDir m_dir;
    bool m_running = false;
};
