// `timingplaymusic --preview [yyyy-MM-dd]` prints one line per plan of the day (today when no
// date is given): predicted start, planned start, planned end, kind, name, music, marks,
// separated by tabs; on a day with a day rule, a first line "# <date> <what the day is>". It reads
// the plan database of the data folder and nothing else: no lock on the folder (a running program
// keeps it), no scheduler, no sound, no display. Exit status 0, or 2 with a message on standard
// error for a bad date or a database that cannot be read.

#include "app/PreviewCommand.h"

#include "app/Commands.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/DayPreview.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseNotices.h"
#include "core/storage/SqliteHelper.h"
#include "platform/MusicLength.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

const char kOption[] = "--preview";

int fail(const QString& message) {
    std::fprintf(stderr, "timingplaymusic --preview: %s\n", qPrintable(message));
    return 2;
}

// A stored text on one line of output: tabs and line breaks become blanks.
QString cell(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

bool IsPreviewCommand(int argc, char* argv[]) {
    return argc > 1 && std::strcmp(argv[1], kOption) == 0;
}

int RunPreviewCommand(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("timingplaymusic"));

    const QStringList args = QCoreApplication::arguments().mid(2);
    if (args.size() > 1)
        return fail(QStringLiteral("one date at most (yyyy-MM-dd), got: ") + args.join(' '));
    QDate date = QDate::currentDate();
    if (!args.isEmpty()) {
        date = QDate::fromString(args.first(), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            return fail(QStringLiteral("not a date (yyyy-MM-dd): ") + args.first());
    }

    ApplyDataFolderSetting(false); // read only: the folder is never created
    const std::unique_ptr<Database> db = Database::ForDataFolder();
    ShowDatabaseNotices(*db);
    const QString dbFile = db->path();
    if (!QFileInfo(dbFile).isFile())
        return fail(QStringLiteral("no plan database at ") + QDir::toNativeSeparators(dbFile));

    PlanLists lists(*db);
    QString error;
    bool read = true;
    for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month})
        read = read && GetPlanList(*db, lists.ForKind(kind), kind, &error);
    read = read && GetHolidayList(*db, lists.holiday, &error);
    read = read && GetDayRuleList(*db, lists.rules, &error);
    db->close();
    if (!read)
        return fail(QStringLiteral("cannot read the plan database %1: %2")
                        .arg(QDir::toNativeSeparators(dbFile), error));

    // As of now: a one-time plan whose second has passed reads "已过 · <its status>".
    const DayPreview day =
        PreviewDay(lists, date, MusicLengthCache(MusicLengthMs), QDateTime::currentDateTime());
    QByteArray out;
    // Days without a rule print as they always did.
    if (day.kind.hasRule())
        out += QStringLiteral("# %1 %2\n").arg(DateText(date), DayKindText(day.kind)).toUtf8();
    for (const PreviewRow& row : day.rows) {
        const QStringList fields = {SecondText(row.predictedStart),
                                    SecondText(row.plannedStart),
                                    SecondText(row.plannedEnd),
                                    KindText(row.plan.kind),
                                    cell(row.plan.name),
                                    cell(row.plan.music),
                                    MarkWords(row)};
        out += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
}
