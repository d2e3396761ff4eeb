/*
 * Turns the engine's typed values into the lines of the status command. MakeStatusText walks the
 * queue. The head row becomes the now-playing line when it is held or when the panel says a plan
 * is active; every other row goes to the waiting list. It then adds the next-plan line and one
 * line per message. dayKindOf rebuilds a DayKind from the flags UpcomingPlan carries, so that
 * DayRuleText can describe the day the same way the day preview does.
 */
#include "app/StatusText.h"

#include "core/model/StoredText.h"
#include "core/playback/Player.h"
#include "core/schedule/DayPreview.h"
#include "core/schedule/DayRules.h"

namespace {

QString timeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

// Today's holiday and rules as the engine told them.
DayKind dayKindOf(const UpcomingPlan& next) {
    DayKind day;
    if (next.holiday())
        day.holiday = Holiday{0, Status::Enabled, next.holidayName(), {}, {}};
    if (next.makeUp()) {
        day.makeUp = DayRule{};
        day.makeUp->kind = DayRuleKind::MakeUpWorkday;
        day.makeUp->name = next.makeUpRule();
        day.makeUp->weekday = next.makeUpWeekday();
    }
    if (next.special()) {
        day.special = DayRule{};
        day.special->kind = DayRuleKind::SpecialSchedule;
        day.special->name = next.specialRule();
        day.special->schedule = next.specialSchedule();
    }
    return day;
}

QString nextPlanText(const UpcomingPlan& next) {
    QString text = QStringLiteral("今天没有待播放的计划");
    if (next.due())
        text = QStringLiteral("%1\t%2\t%3\t还有 %4")
                   .arg(timeText(next.start()), KindText(KindOf(next.kind())),
                        OneLineText(next.name()),
                        Player::MillisecondToHHMMSS(next.secondsToGo() * 1000LL));
    // The rule text is put in front first and the holiday note after it, so a holiday reads first:
    // "今天是节假日…; 今天<rule>; <plan>".
    if (const DayKind day = dayKindOf(next); day.hasRule())
        text = QStringLiteral("今天") + OneLineText(DayRuleText(day)) + QStringLiteral("; ") + text;
    if (next.holiday())
        text = QStringLiteral("今天是节假日“%1”：每天/每周/每月计划今日不播放; ")
                   .arg(next.holidayName()) +
               text;
    return text;
}

} // namespace

StatusLines MakeStatusText(const QList<QueueItem>& queue, const PlayerPanel& panel,
                           const UpcomingPlan& next, const QList<EngineMessage>& messages) {
    StatusLines status;
    const Player::Hold hold = HoldOf(panel.hold());
    for (int row = 0; row < queue.size(); ++row) {
        const QueueItem& entry = queue.at(row);
        // A head held by 暂停 or 停止 says so, as the window's queue does.
        const bool held = row == 0 && hold != Player::Hold::None;
        const QString stored = StatusText(
            entry.status() == EntryStatusEnum::Playing ? Status::Playing : Status::Waiting);
        const QString line =
            QStringLiteral("%1-%2\t%3\t%4\t%5\t%6")
                .arg(timeText(entry.begin()), timeText(entry.end()), KindText(KindOf(entry.kind())),
                     held ? Player::HeldStatusText(hold) : stored, OneLineText(entry.name()),
                     OneLineText(entry.music()));
        if (held)
            status.nowPlaying = QStringLiteral("%1\t剩余 %2\t%3")
                                    .arg(line, panel.remainingTime(),
                                         Player::HoldNoteText(hold, panel.holdUntil()));
        else if (row == 0 && panel.planActive())
            status.nowPlaying = QStringLiteral("%1\t剩余 %2\t%3")
                                    .arg(line, panel.remainingTime(),
                                         panel.pauseEnabled() ? QStringLiteral("播放中")
                                                              : QStringLiteral("已暂停"));
        else
            status.queue << line;
    }
    status.nextPlan = nextPlanText(next);
    // Each message shows its first time with date, its last time as a clock time only, its count
    // and its text on one line.
    for (const EngineMessage& m : messages)
        status.messages << QStringLiteral("%1\t%2\t%3次\t%4")
                               .arg(m.first().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                    m.last().toString(QStringLiteral("HH:mm:ss")))
                               .arg(m.count())
                               .arg(OneLineText(m.text()));
    return status;
}
