#pragma once

// A small tmpfs mounted on a temporary folder, for faults that permissions cannot make when the
// tests run as root: a read-only data folder (remounted read-only) and a full disk (a size
// limit). Mounting needs the right to mount; without it the test skips with the reason.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TmpfsMount {
public:
    explicit TmpfsMount(int sizeKb) {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        m_mounted =
            run({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(sizeKb), QStringLiteral("tmpfs"), m_dir.path()});
    }
    ~TmpfsMount() {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool isMounted() const { return m_mounted; }
    // Why mounting or remounting failed.
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    bool setReadOnly(bool readOnly) {
        return run({QStringLiteral("-o"),
                    readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                    m_dir.path()});
    }

private:
    bool run(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("mount"), args);
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            const QString why = p.error() == QProcess::FailedToStart
                                    ? p.errorString()
                                    : QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            m_error = QStringLiteral("mount %1: %2").arg(args.join(QLatin1Char(' ')), why);
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};
