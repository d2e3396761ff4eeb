// The files the program writes for the user's session and settings: no write follows a link
// to somewhere the program does not write, no value adds a line to a desktop entry, and the
// autostart entry, launcher and lock file are private whatever the umask.

#include "FakePrompter.h"
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "platform/AutorunHelper.h"
#include "platform/DesktopShortcut.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kName = QStringLiteral("veltoTimingPlayMusic");
const QString kTitle = QStringLiteral("定时播放");
const QString kVersion = QStringLiteral("V2017.6");
const QString kExe = QStringLiteral("/opt/tpm/timingplaymusic");
const QByteArray kOriginal = "original\n";

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0xffff; // no such file
    return st.st_mode & 07777;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

class TestFileSafety : public QObject {
    Q_OBJECT

    QByteArray m_home;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<FakePrompter> m_prompter;

    QString home() const { return m_root->filePath(QStringLiteral("home")); }
    QString dataFolder() const { return m_root->filePath(QStringLiteral("data")); }
    QString elsewhere() const { return m_root->filePath(QStringLiteral("elsewhere")); }
    QString desktop() const { return home() + QStringLiteral("/Desktop"); }
    QString launcherPath() const {
        return desktop() + QLatin1Char('/') + kTitle + QLatin1Char(' ') + kVersion.left(5) +
               QStringLiteral(".desktop");
    }
    QString pathOf(const QString& writer) const {
        if (writer == QLatin1String("settings"))
            return ResolveIniFileName(kConfigFileName);
        if (writer == QLatin1String("autostart"))
            return AutostartEntryPath(kName);
        return launcherPath();
    }
    // Runs one writer; false with *refusal set (the settings file tells through the prompter).
    bool write(const QString& writer, QString* refusal) {
        if (writer == QLatin1String("settings"))
            return IniWriteString(QStringLiteral("Audio"), QStringLiteral("Volume"),
                                  QStringLiteral("7"), kConfigFileName);
        if (writer == QLatin1String("autostart"))
            return WriteRegString(kKey, kName, kExe, refusal);
        return !CreateDesktopShortcut(kTitle, kVersion, kExe, QString(), refusal).isEmpty();
    }

private slots:
    void initTestCase() { m_home = qgetenv("HOME"); }
    void cleanupTestCase() { qputenv("HOME", m_home); }

    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + QStringLiteral("/.config")));
        for (const QString& folder : {desktop(), dataFolder(), elsewhere()})
            QVERIFY(QDir().mkpath(folder));
        SetDataFolderOverride(dataFolder());
        m_prompter = std::make_unique<FakePrompter>();
    }
    void cleanup() {
        m_prompter.reset();
        SetDataFolderOverride(QString());
        m_root.reset();
    }

    // A link at the settings file, autostart entry or launcher is written through only to a
    // regular file of this user in the user's home or the data folder. Anything else is
    // refused with a message naming the path, and the target is left exactly as it was.
    void linkAtTheWrittenFile_data() {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("target"); // where the link points
        QTest::addColumn<bool>("otherUser"); // the target belongs to another user
        QTest::addColumn<bool>("writtenThrough");
        for (const char* writer : {"settings", "autostart", "launcher"}) {
            QTest::addRow("%s, own file in the data folder", writer)
                << writer << "data/target" << false << true;
            QTest::addRow("%s, own file in home", writer)
                << writer << "home/notes/target" << false << true;
            QTest::addRow("%s, own file in another folder", writer)
                << writer << "elsewhere/target" << false << false;
            QTest::addRow("%s, other user's file in home", writer)
                << writer << "home/notes/target" << true << false;
            QTest::addRow("%s, dangling into the data folder", writer)
                << writer << "data/missing" << false << false;
            QTest::addRow("%s, folder in home", writer) << writer << "home/notes" << false << false;
        }
    }
    void linkAtTheWrittenFile() {
        QFETCH(QString, writer);
        QFETCH(QString, target);
        QFETCH(bool, otherUser);
        QFETCH(bool, writtenThrough);
        if (otherUser && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");

        const QString targetPath = m_root->filePath(target);
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/notes")));
        if (!target.endsWith(QLatin1String("missing")) &&
            !target.endsWith(QLatin1String("notes"))) {
            QFile file(targetPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kOriginal);
            file.close();
            QCOMPARE(::chmod(QFile::encodeName(targetPath).constData(), 0640), 0);
            if (otherUser)
                QCOMPARE(::chown(QFile::encodeName(targetPath).constData(), 65534, 65534), 0);
        }
        const QString path = pathOf(writer);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QFile::link(targetPath, path));
        const QStringList before =
            QDir(QFileInfo(targetPath).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden);
        const unsigned modeBefore = modeOf(targetPath);

        QString refusal;
        const bool written = write(writer, &refusal);

        QCOMPARE(written, writtenThrough);
        QCOMPARE(QFileInfo(path).symLinkTarget(), targetPath); // the link itself stays
        if (writtenThrough) {
            const QByteArray text = readAll(targetPath);
            QVERIFY2(text.contains(writer == QLatin1String("settings") ? "Volume=7" : "Exec="),
                     text.constData());
            QVERIFY(refusal.isEmpty());
            QVERIFY(m_prompter->all().isEmpty());
            return;
        }
        // Refused: told once, naming the path; nothing at or beside the target changed.
        if (writer == QLatin1String("settings")) {
            QCOMPARE(m_prompter->errors.size(), 1);
            refusal = m_prompter->errors.first();
            QVERIFY(!write(writer, nullptr));
            QCOMPARE(m_prompter->errors.size(), 1);
        }
        QVERIFY2(refusal.contains(path), qPrintable(refusal));
        QCOMPARE(
            QDir(QFileInfo(targetPath).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden),
            before);
        QCOMPARE(modeOf(targetPath), modeBefore);
        if (QFileInfo(targetPath).isFile())
            QCOMPARE(readAll(targetPath), kOriginal);
    }

    // No value may add a line or a key to a desktop entry: a path holding a line break or
    // another control character is refused, naming the entry and showing the character.
    void controlCharacters_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line feed adding an Exec line") << "/opt/tpm\nExec=touch /tmp/owned"
                                                       << "/opt/tpm\\nExec=touch /tmp/owned";
        QTest::newRow("carriage return") << "/opt/tpm\r/x"
                                         << "/opt/tpm\\r/x";
        QTest::newRow("tab") << "/opt/t\tpm"
                             << "/opt/t\\tpm";
        QTest::newRow("escape") << "/opt/\x1b[2Jtpm"
                                << "/opt/\\x1b[2Jtpm";
        QTest::newRow("delete") << "/opt/tpm\x7f"
                                << "/opt/tpm\\x7f";
        QTest::newRow("next line (U+0085)")
            << QString::fromUtf8("/opt/tpm\u0085x") << "/opt/tpm\\x85x";
        QTest::newRow("line separator (U+2028)")
            << QString::fromUtf8("/opt/tpm\u2028x") << "/opt/tpm\\u2028x";
    }
    void controlCharacters() {
        QFETCH(QString, exe);
        QFETCH(QString, shown);
        QString refusal;
        QVERIFY(!WriteRegString(kKey, kName, exe, &refusal));
        QVERIFY2(refusal.contains(AutostartEntryPath(kName)) && refusal.contains(shown),
                 qPrintable(refusal));
        QVERIFY(!QFileInfo::exists(AutostartEntryPath(kName)));

        refusal.clear();
        QVERIFY(CreateDesktopShortcut(kTitle, kVersion, exe, QString(), &refusal).isEmpty());
        QVERIFY2(refusal.contains(launcherPath()) && refusal.contains(shown), qPrintable(refusal));
        QVERIFY(!QFileInfo::exists(launcherPath()));
        // An icon path with a line break is refused the same way.
        refusal.clear();
        QVERIFY(CreateDesktopShortcut(kTitle, kVersion, kExe, exe, &refusal).isEmpty());
        QVERIFY2(refusal.contains(shown), qPrintable(refusal));
        QVERIFY(DesktopEntryText(kTitle, kTitle, exe, QString()).isEmpty());
    }

    // The autostart entry and lock file are their owner's alone, the launcher too but
    // executable by its owner; an existing entry or launcher open to others is made private.
    void sessionFilesArePrivate_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("existing"); // a file 0755 is there already
        QTest::newRow("umask 022") << 022 << false;
        QTest::newRow("umask 077") << 077 << false;
        QTest::newRow("umask 022, existing files") << 022 << true;
    }
    void sessionFilesArePrivate() {
        QFETCH(int, mask);
        QFETCH(bool, existing);
        const Umask scope{mode_t(mask)};
        if (existing) {
            QVERIFY(QDir().mkpath(AutostartFolder()));
            for (const QString& path : {AutostartEntryPath(kName), launcherPath()}) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.close();
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
            }
        }
        QVERIFY(WriteRegString(kKey, kName, kExe));
        QCOMPARE(modeOf(AutostartEntryPath(kName)), 0600u);
        QCOMPARE(CreateDesktopShortcut(kTitle, kVersion, kExe, QString()), launcherPath());
        QCOMPARE(modeOf(launcherPath()), 0700u);
        SingleInstance guard(dataFolder());
        QVERIFY(guard.tryStart());
        QCOMPARE(modeOf(SingleInstance::lockFilePath(dataFolder())), 0600u);
    }
};

QTEST_GUILESS_MAIN(TestFileSafety)
#include "tst_FileSafety.moc"
