/*
 * Builds the rows of the campus list. CampusHeaders names seven columns and CampusCells fills them
 * for one player in the same order, so adding, moving or dropping a column means changing both
 * together. IsSilent decides the state cell. Stored texts pass through OneLineText, and an empty
 * playing, next-plan or problems cell reads 无.
 */
#include "core/model/CampusReport.h"

#include "core/model/StoredText.h"

namespace {

// Only the playing, next-plan and problems cells go through this; the zone and name cells are
// shown as stored, even when empty.
QString noneIfEmpty(const QString& text) {
    return text.isEmpty() ? QStringLiteral("无") : text;
}

} // namespace

bool IsSilent(const CampusPlayer& player) {
    // A player never heard from (silentFor -1) counts as lost. Otherwise the bound is exclusive:
    // 60 seconds of silence is still online, 61 is lost.
    return player.silentFor < 0 || player.silentFor > kCampusSilentSeconds;
}

QStringList CampusHeaders() {
    return {QStringLiteral("区域"),     QStringLiteral("播放端"), QStringLiteral("状态"),
            QStringLiteral("最后联系"), QStringLiteral("播放中"), QStringLiteral("下一个计划"),
            QStringLiteral("问题")};
}

QStringList CampusCells(const CampusPlayer& player) {
    const PlayerReport& r = player.report;
    const QString state = IsSilent(player) ? QStringLiteral("失联") : QStringLiteral("在线");
    // The contact time is turned into local time before it is formatted, so the cell shows this
    // machine's clock.
    const QString contact =
        player.lastContact.isValid()
            ? player.lastContact.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            : QStringLiteral("从未联系");
    // With a next plan due at 07:30 the cell reads "07:30:00" followed by a space and the plan's
    // name on one line. An invalid time leaves the cell empty, which then reads 无.
    const QString next = r.nextStart.isValid() ? r.nextStart.toString(QStringLiteral("HH:mm:ss")) +
                                                     QLatin1Char(' ') + OneLineText(r.nextName)
                                               : QString();
    // With 3 open messages the cell reads "3 条，最新: " followed by the latest message on one line.
    // With none the cell is empty and reads 无.
    const QString problems =
        r.problems > 0
            ? QStringLiteral("%1 条，最新: %2").arg(r.problems).arg(OneLineText(r.latestProblem))
            : QString();
    return {OneLineText(player.zone),
            OneLineText(player.name),
            state,
            contact,
            noneIfEmpty(OneLineText(r.playing)),
            noneIfEmpty(next),
            noneIfEmpty(problems)};
}
