#pragma once

// A real PostgreSQL 15 server for one test program, in a temporary folder, reached through a
// unix socket there (no TCP port to collide with). PostgreSQL refuses to run as root: a test
// run as root runs the server as kPgTestUser, whom scripts/setup.sh creates.
//
// With TLS, openssl makes a certificate authority and a server certificate for kServerName in
// the folder, and the server also listens on a free TCP port of a non-loopback address of this
// machine, with ssl on; pg_hba.conf lets role kCertUser in by client certificate only and
// everybody else without a password, over TLS and (to show that a client never tries) in clear.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

class PgServer {
public:
    static constexpr const char* kPgTestUser = "tpm-pgtest";
    static QString binDir() { return QStringLiteral("/usr/lib/postgresql/15/bin"); }

    static constexpr const char* kServerName = "central.test";
    static constexpr const char* kCertUser = "player_cert";

    ~PgServer() { stop(); }

    // initdb (superuser "tpm", trust on the socket) and start; false with the reason.
    bool create(QString* error) { return create(false, error); }
    bool createWithTls(QString* error) { return create(true, error); }

    // A non-loopback IPv4 address of this machine; empty when it has none.
    static QString nonLoopbackAddress() {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return {};
        QString found;
        for (ifaddrs* a = list; a && found.isEmpty(); a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) ||
                (a->ifa_flags & IFF_LOOPBACK))
                continue;
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                            sizeof text))
                found = QString::fromLatin1(text);
        }
        ::freeifaddrs(list);
        return found;
    }

    // The server over TCP and TLS by `hostName` (the certificate is checked against it), at
    // the address it listens on; without sslmode or a root certificate, which the test adds.
    QString tcpConnInfo(const QString& hostName = kServerName, const QString& user = "tpm") const {
        return QStringLiteral("host=%1 hostaddr=%2 port=%3 user=%4 dbname=postgres")
            .arg(hostName, m_address)
            .arg(m_port)
            .arg(user);
    }
    // The root certificate that signed the server's.
    QString caFile() const { return m_dir.filePath("ca.crt"); }

    // A certificate authority of its own in `dir`: name.crt and name.key.
    static bool makeAuthority(const QString& dir, const QString& name, QString* error) {
        return openssl(dir,
                       {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-keyout", name + ".key", "-out", name + ".crt", "-days", "2",
                        "-subj", "/CN=" + name},
                       error);
    }
    // A certificate signed by the authority `ca` in `dir`: name.crt and name.key (0600).
    static bool makeCertificate(const QString& dir, const QString& ca, const QString& name,
                                const QString& commonName, const QString& extensions,
                                QString* error) {
        QFile ext(QDir(dir).filePath(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly) || ext.write(extensions.toUtf8() + "\n") < 0)
            return fail(QStringLiteral("cannot write ") + ext.fileName(), error);
        ext.close();
        return openssl(dir,
                       {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-keyout", name + ".key", "-out", name + ".csr", "-subj",
                        "/CN=" + commonName},
                       error) &&
               openssl(dir,
                       {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey",
                        ca + ".key", "-CAcreateserial", "-out", name + ".crt", "-days", "2",
                        "-extfile", name + ".ext"},
                       error) &&
               QFile::setPermissions(QDir(dir).filePath(name + ".key"),
                                     QFile::ReadOwner | QFile::WriteOwner);
    }
    // A client certificate for kCertUser, signed by the server's authority.
    bool makeClientCertificate(QString* certFile, QString* keyFile, QString* error) {
        *certFile = m_dir.filePath("client.crt");
        *keyFile = m_dir.filePath("client.key");
        return makeCertificate(m_dir.path(), "ca", "client", kCertUser,
                               "extendedKeyUsage=clientAuth", error);
    }

    bool create(bool tls, QString* error) {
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
               (!tls || setUpTls(error)) && start(error);
    }

    bool start(QString* error) {
        const QString options =
            QStringLiteral("-k %1 -c listen_addresses='%2' -p %3 -c fsync=off%4")
                .arg(m_dir.path(), m_address)
                .arg(m_port)
                .arg(m_address.isEmpty() ? QString()
                                         : QStringLiteral(" -c ssl=on -c ssl_ca_file=root.crt"));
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
        return QStringLiteral("host=%1 port=%2 user=tpm dbname=postgres")
            .arg(m_dir.path())
            .arg(m_port);
    }

    // The server's main process (from postmaster.pid); 0 when it is not running.
    qint64 serverPid() const {
        QFile pidFile(QDir(dataDir()).filePath("postmaster.pid"));
        return pidFile.open(QIODevice::ReadOnly) ? pidFile.readLine().trimmed().toLongLong() : 0;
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

    // The same, for tests that read a value: a failure is warned about and gives empty text.
    QString query(const QString& statements) {
        QString out, error;
        if (!sql(statements, &out, &error))
            qWarning("psql: %s", qPrintable(error));
        return out;
    }

private:
    QString dataDir() const { return m_dir.filePath("data"); }

    static bool openssl(const QString& dir, const QStringList& args, QString* error) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return fail(QStringLiteral("openssl: ") +
                            QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString(),
                        error);
        return true;
    }

    // A free TCP port on `address`, taken by binding to port 0 and let go again.
    static int freePort(const QString& address) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        socklen_t length = sizeof a;
        int port = 0;
        if (fd >= 0 && ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr) == 1 &&
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }

    // The authority, the server's certificate and key (the server's own, 0600), pg_hba.conf.
    bool setUpTls(QString* error) {
        m_address = nonLoopbackAddress();
        if (m_address.isEmpty())
            return fail(QStringLiteral("this machine has no non-loopback IPv4 address"), error);
        m_port = freePort(m_address);
        if (m_port == 0)
            return fail(QStringLiteral("no free TCP port on ") + m_address, error);
        const QString data = dataDir();
        if (!makeAuthority(m_dir.path(), "ca", error) ||
            !makeCertificate(m_dir.path(), "ca", "server", kServerName,
                             QStringLiteral("subjectAltName=DNS:%1").arg(kServerName), error))
            return false;
        // root.crt: the authority the server checks client certificates against.
        for (const auto& [name, placed] :
             {std::pair{"server.crt", "server.crt"}, std::pair{"server.key", "server.key"},
              std::pair{"ca.crt", "root.crt"}}) {
            const QString target = QDir(data).filePath(placed);
            if (!QFile::copy(m_dir.filePath(name), target) ||
                !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner))
                return fail(QStringLiteral("cannot place ") + target, error);
            if (::geteuid() == 0) {
                const passwd* user = ::getpwnam(kPgTestUser);
                if (!user ||
                    ::chown(QFile::encodeName(target).constData(), user->pw_uid, user->pw_gid) != 0)
                    return fail(QStringLiteral("cannot hand %1 to %2").arg(target, kPgTestUser),
                                error);
            }
        }
        QFile hba(QDir(data).filePath("pg_hba.conf"));
        if (!hba.open(QIODevice::Append) || hba.write(QStringLiteral("hostssl all %1 all cert\n"
                                                                     "hostssl all all all trust\n"
                                                                     "host all all all trust\n")
                                                          .arg(kCertUser)
                                                          .toUtf8()) < 0)
            return fail(QStringLiteral("cannot write pg_hba.conf"), error);
        return true;
    }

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
    QString m_address; // the TCP address with TLS; empty: the socket only
    int m_port = 5432;
};
