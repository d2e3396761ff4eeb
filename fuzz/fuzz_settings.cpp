// Settings readers on arbitrary file content: the input becomes Config.ini in a data folder of
// its own, every key the program reads is read through IniReadString/IniReadBool/IniReadTime
// and through ReadSettings, and one key is written and read back. Nothing may crash, the
// readers must keep their contracts and agree, a write must change its one key only, and the
// settings saved as read read back the same.

#include "FuzzCheck.h"

#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "core/storage/Settings.h"
#include "core/storage/SqliteHelper.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>

namespace {

QTemporaryDir* g_dir = nullptr;
qint64 g_round = 0;

const char* const kKeys[] = {"Autorun",   "Shutdown1", "Shutdown2", "Shutdown3", "ShutTime1",
                             "ShutTime2", "ShutTime3", "Restart1",  "Restart2",  "Restart3",
                             "RestTime1", "RestTime2", "RestTime3"};

struct Reading {
    QString text;
    bool boolFalse = false, boolTrue = false;
    QTime time;
    bool operator==(const Reading&) const = default;
};

Reading readKey(const QString& key) {
    Reading r;
    r.text = IniReadString(kMainSection, key, QStringLiteral("\x01missing"), kConfigFileName);
    r.boolFalse = IniReadBool(kMainSection, key, false, kConfigFileName);
    r.boolTrue = IniReadBool(kMainSection, key, true, kConfigFileName);
    r.time = IniReadTime(kMainSection, key, QTime(1, 2, 3), kConfigFileName);
    return r;
}

void writeConfig(const uint8_t* data, size_t size) {
    QFile file(ResolveIniFileName(kConfigFileName));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    FUZZ_CHECK(file.flush()); // a later flush would set the time again
    // Readers cache parsed files by size and time: a later time on every round makes them
    // see this content, as a hand edit would be seen.
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(1700000000000 + ++g_round * 1000),
                     QFileDevice::FileModificationTime);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = new QTemporaryDir;
    FUZZ_CHECK(g_dir->isValid());
    SetDataFolderOverride(g_dir->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_dir)
        LLVMFuzzerInitialize(nullptr, nullptr);
    writeConfig(data, size);

    QList<Reading> before;
    for (const char* key : kKeys) {
        const Reading r = readKey(QString::fromLatin1(key));
        // A missing or non-integer key gives each default; an integer gives its truth both ways.
        FUZZ_CHECK(r.boolFalse == r.boolTrue || (!r.boolFalse && r.boolTrue));
        if (r.text == QStringLiteral("\x01missing"))
            FUZZ_CHECK(!r.boolFalse && r.boolTrue && r.time == QTime(1, 2, 3));
        FUZZ_CHECK(r.time.isValid());
        before << r;
    }
    // The database key comes from the same file; it is never empty.
    FUZZ_CHECK(!DatabaseKey().isEmpty());

    // The typed settings read what the single-key readers read.
    const Settings settings = ReadSettings();
    FUZZ_CHECK(settings.autorun == before.at(0).boolFalse);
    FUZZ_CHECK(settings.powerSlots.size() == 2 * kPowerSlotsPerAction);
    for (qsizetype i = 0; i < settings.powerSlots.size(); ++i) {
        const TimedPowerSlot& slot = settings.powerSlots.at(i);
        const qsizetype number = i % kPowerSlotsPerAction;
        const qsizetype first = slot.action == TimedPowerSlot::Shutdown ? 1 : 7;
        FUZZ_CHECK(slot.action ==
                   (i < kPowerSlotsPerAction ? TimedPowerSlot::Shutdown : TimedPowerSlot::Restart));
        FUZZ_CHECK(slot.on == before.at(first + number).boolFalse);
        FUZZ_CHECK(slot.time == IniReadTime(kMainSection, QLatin1String(kKeys[first + 3 + number]),
                                            QTime(0, 0), kConfigFileName));
    }

    // Writing one key: that key reads back exactly, every other key reads as before.
    const QByteArray tail =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).right(12);
    QString value;
    for (char c : tail)
        value += QChar(QLatin1Char(char(0x20 + (uchar(c) % 95)))); // printable ASCII
    FUZZ_CHECK(IniWriteString(kMainSection, QStringLiteral("ShutTime2"), value, kConfigFileName));
    FUZZ_CHECK(IniReadString(kMainSection, QStringLiteral("ShutTime2"), QString(),
                             kConfigFileName) == value);
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        if (QLatin1String(kKeys[i]) == QLatin1String("ShutTime2"))
            continue;
        const Reading after = readKey(QString::fromLatin1(kKeys[i]));
        if (!(after == before.at(qsizetype(i))))
            std::fprintf(stderr, "key %s: [%s] became [%s]\n", kKeys[i],
                         qPrintable(before.at(qsizetype(i)).text), qPrintable(after.text));
        FUZZ_CHECK(after == before.at(qsizetype(i)));
    }

    // The settings saved as they read: every setting reads back the same.
    const Settings read = ReadSettings();
    QString error;
    FUZZ_CHECK(WriteSettings(read, &error));
    FUZZ_CHECK(ReadSettings() == read);
    return 0;
}
