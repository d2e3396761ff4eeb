#pragma once

// Day rules for the benchmarks: `count` rules of a day or two each, one every three days around
// `day`, alternating make-up working days and special schedules; the one rule that covers `day`
// is a make-up day run as Monday (and, with `examOnDay`, a special schedule "考试" follows it).

#include "core/model/PlanValues.h"

#include <vector>

inline std::vector<DayRule> MakeDayRules(int count, const QDate& day, bool examOnDay) {
    std::vector<DayRule> rules;
    const QDate first = day.addDays(-3 * (count / 2) - 1);
    for (int i = 0; i < count; ++i) {
        DayRule r;
        r.id = i + 1;
        r.status = i % 10 == 9 ? Status::Disabled : Status::Enabled;
        r.name = QStringLiteral("rule %1").arg(i);
        r.begin = first.addDays(3 * i);
        r.end = r.begin.addDays(i % 2);
        const bool covers = r.begin <= day && day <= r.end;
        r.kind = covers || i % 2 == 0 ? DayRuleKind::MakeUpWorkday : DayRuleKind::SpecialSchedule;
        r.weekday = covers ? 1 : 1 + i % 7;
        r.schedule = r.kind == DayRuleKind::SpecialSchedule ? QStringLiteral("半天") : QString();
        if (covers)
            r.status = Status::Enabled;
        rules.push_back(r);
    }
    if (examOnDay)
        rules.push_back({count + 1, Status::Enabled, QStringLiteral("exam"),
                         DayRuleKind::SpecialSchedule, day, day, 1, QStringLiteral("考试")});
    return rules;
}
