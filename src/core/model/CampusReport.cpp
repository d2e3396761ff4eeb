#include "core/model/CampusReport.h"

namespace {

QString flat(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

QString noneIfEmpty(const QString& text) {
    return text.isEmpty() ? QStringLiteral("无") : text;
}

} // namespace

bool IsSilent(const CampusPlayer& player) {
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
    const QString contact =
        player.lastContact.isValid()
            ? player.lastContact.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            : QStringLiteral("从未联系");
    const QString next = r.nextStart.isValid() ? r.nextStart.toString(QStringLiteral("HH:mm:ss")) +
                                                     QLatin1Char(' ') + flat(r.nextName)
                                               : QString();
    const QString problems =
        r.problems > 0
            ? QStringLiteral("%1 条，最新: %2").arg(r.problems).arg(flat(r.latestProblem))
            : QString();
    return {flat(player.zone), flat(player.name),    state, contact, noneIfEmpty(flat(r.playing)),
            noneIfEmpty(next), noneIfEmpty(problems)};
}
