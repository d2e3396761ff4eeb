/*
 * Maps plan, holiday and day-rule values to the exact texts stored in the database and shown in
 * lists, and parses those texts back. Each writer is paired with a reader that accepts its output,
 * and PlanFromFields/PlanFields and DayRuleFromFields/DayRuleFields assemble whole rows from these
 * pieces in column order. Parsers fall back to empty or invalid values rather than failing, and
 * report an unknown kind through a bool or optional.
 */
#include "core/model/StoredText.h"

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

struct StatusName {
    Status status;
    const char16_t* text;
};
// Status texts in both directions; a status missing from this table writes as empty, and a text
// missing from it reads as Unknown.
constexpr StatusName kStatusNames[] = {
    {Status::Enabled, u"已启用"},   {Status::Disabled, u"已禁用"},
    {Status::Waiting, u"等待播放"}, {Status::Playing, u"正在播放"},
    {Status::Done, u"成功完成"},    {Status::UserStopped, u"用户终止播放"},
    {Status::Failed, u"播放失败"},  {Status::Missed, u"错过播放"},
};

// Indexed by PlanKind's integer value, so the order must match the enum's Once, Day, Week, Month.
constexpr const char16_t* kKindNames[] = {u"一次性定时播放", u"每天定时播放", u"每周定时播放",
                                          u"每月定时播放"};

// The number of a two-digit field, or -1.
int twoDigits(const QString& text, int at) {
    // Callers check the length first, so both indexes are inside the text. Example: "08" gives 8,
    // and "0a" gives -1.
    const char16_t hi = text.at(at).unicode(), lo = text.at(at + 1).unicode();
    if (hi < u'0' || hi > u'9' || lo < u'0' || lo > u'9')
        return -1;
    return (hi - u'0') * 10 + (lo - u'0');
}

} // namespace

QString KindText(PlanKind kind) {
    // No range check: the kind must be one of the four values.
    return QString::fromUtf16(kKindNames[static_cast<int>(kind)]);
}

std::optional<PlanKind> KindFromText(const QString& text) {
    // The loop's 4 is the length of kKindNames.
    for (int i = 0; i < 4; ++i)
        if (text == QStringView(kKindNames[i]))
            return static_cast<PlanKind>(i);
    return std::nullopt;
}

QString StatusText(Status status) {
    for (const StatusName& s : kStatusNames)
        if (s.status == status)
            return QString::fromUtf16(s.text);
    return {};
}

Status StatusFromText(const QString& text) {
    for (const StatusName& s : kStatusNames)
        if (text == QStringView(s.text))
            return s.status;
    return Status::Unknown;
}

QString UnlimitedText() {
    return QStringLiteral("无限制");
}

QString DateText(const QDate& date) {
    // DateText and TimeText turn an invalid value into an empty text rather than a formatted one.
    return date.isValid() ? date.toString(kDateFormat) : QString();
}

QDate DateFromText(const QString& text) {
    return QDate::fromString(text, kDateFormat);
}

QString TimeText(const QTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QTime TimeFromText(const QString& text) {
    // Only the exact "HH:mm:ss" shape passes, so "8:00:00" (seven characters) gives an invalid
    // time.
    if (text.size() != 8 || text.at(2) != QLatin1Char(':') || text.at(5) != QLatin1Char(':'))
        return {};
    const int h = twoDigits(text, 0), m = twoDigits(text, 3), s = twoDigits(text, 6);
    if (h < 0 || m < 0 || s < 0)
        return {};
    // Example: "24:00:00" passes the digit checks, but QTime rejects hour 24.
    return QTime(h, m, s); // invalid beyond 23:59:59
}

QString StampText(const QDateTime& stamp) {
    return stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime StampFromText(const QString& text) {
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString WeekdayChar(int dayOfWeek) {
    static const QString chars[] = {
        QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
        QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    return chars[dayOfWeek - 1];
}

QString WeekdaysText(WeekdaySet days) {
    QStringList names;
    // Monday to Sunday in order, whatever order the bits were set in.
    for (int d = 1; d <= 7; ++d)
        if (days & WeekdayBit(d))
            names << WeekdayChar(d);
    if (names.isEmpty())
        return {};
    // Example: Monday and Wednesday give "周一、三".
    return QStringLiteral("周") + names.join(QStringLiteral("、"));
}

WeekdaySet WeekdaysFromText(const QString& text) {
    WeekdaySet days = 0;
    // Any occurrence of a character counts, so the order and the separators of the text do not
    // matter.
    for (int d = 1; d <= 7; ++d)
        if (text.contains(WeekdayChar(d)))
            days |= WeekdayBit(d);
    return days;
}

WeekdaySet WeekdaysOf(const std::array<bool, 7>& mondayToSunday) {
    WeekdaySet days = 0;
    for (int i = 0; i < 7; ++i)
        if (mondayToSunday[i])
            days |= WeekdayBit(i + 1);
    return days;
}

QString MonthDayText(int day) {
    return QStringLiteral("每月 ") + QString::number(day) + QStringLiteral(" 号");
}

int MonthDayFromText(const QString& text) {
    const qsizetype start = text.indexOf(QStringLiteral("每月"));
    if (start < 0)
        return 0;
    // Skips the two characters of "每月"; trimmed() below drops the blanks MonthDayText puts around
    // the number.
    const qsizetype from = start + 2;
    const qsizetype end = text.indexOf(QStringLiteral("号"), from);
    if (end < 0)
        return 0;
    const QString number = text.mid(from, end - from).trimmed();
    bool whole = false;
    const int day = number.toInt(&whole);
    // Only the plain number matches a day ("05" never did).
    if (!whole || day < 1 || day > 31 || QString::number(day) != number)
        return 0;
    return day;
}

QString PlayDateText(const Plan& plan) {
    switch (plan.kind) {
    case PlanKind::Once:
        return DateText(plan.playDate);
    case PlanKind::Day:
        return QStringLiteral("每天");
    case PlanKind::Week:
        return WeekdaysText(plan.weekdays);
    case PlanKind::Month:
        break;
    }
    // Reached only for Month (the switch returns for the other kinds); a month day of 0 gives an
    // empty text.
    return plan.monthDay ? MonthDayText(plan.monthDay) : QString();
}

void ReadPlayDate(const QString& text, Plan* plan) {
    // All three rules are cleared first, so a rule belonging to another kind never survives a kind
    // change.
    plan->playDate = {};
    plan->weekdays = 0;
    plan->monthDay = 0;
    switch (plan->kind) {
    case PlanKind::Once:
        plan->playDate = DateFromText(text);
        // Only a text that writes back identically keeps its date.
        if (DateText(plan->playDate) != text)
            plan->playDate = {}; // matched a day only by its exact text
        break;
    case PlanKind::Day:
        break;
    case PlanKind::Week:
        plan->weekdays = WeekdaysFromText(text);
        break;
    case PlanKind::Month:
        plan->monthDay = static_cast<std::uint8_t>(MonthDayFromText(text));
        break;
    }
}

QString LimitBeginText(const Plan& plan) {
    return plan.unlimited ? UnlimitedText() : DateText(plan.limitBegin);
}

QString LimitEndText(const Plan& plan) {
    return plan.unlimited ? UnlimitedText() : DateText(plan.limitEnd);
}

void ReadLimits(const QString& begin, const QString& end, Plan* plan) {
    // Only the begin text decides "unlimited"; the end text is then ignored and both dates are
    // cleared.
    plan->unlimited = begin == UnlimitedText();
    plan->limitBegin = plan->unlimited ? QDate() : DateFromText(begin);
    plan->limitEnd = plan->unlimited ? QDate() : DateFromText(end);
}

QString LimitRangeText(const Plan& plan) {
    if (plan.unlimited)
        return UnlimitedText();
    return DateText(plan.limitBegin) + QLatin1Char('~') + DateText(plan.limitEnd);
}

bool PlanFromFields(const QStringList& f, Plan* plan) {
    // A short list returns false before any field of the plan is touched.
    if (f.size() < kPlanColumns.size())
        return false;
    const std::optional<PlanKind> kind = KindFromText(f[1]);
    plan->id = f[0].toLongLong();
    // An unknown kind is read as Once, and the return value reports it.
    plan->kind = kind.value_or(PlanKind::Once);
    plan->status = StatusFromText(f[2]);
    plan->name = f[3];
    ReadPlayDate(f[4], plan);
    plan->begin = TimeFromText(f[5]);
    plan->end = TimeFromText(f[6]);
    plan->music = f[7];
    ReadLimits(f[8], f[9], plan);
    return kind.has_value();
}

QStringList PlanFields(const Plan& plan) {
    // Nine texts in kPlanColumns order from PlanType on, matching the insert in
    // RunLog::WriteRunLog.
    return {KindText(plan.kind), StatusText(plan.status), plan.name,
            PlayDateText(plan),  TimeText(plan.begin),    TimeText(plan.end),
            plan.music,          LimitBeginText(plan),    LimitEndText(plan)};
}

Holiday HolidayFromFields(const QStringList& f) {
    Holiday h;
    // A short list gives a default Holiday, with nothing read.
    if (f.size() < kHolidayColumns.size())
        return h;
    h.id = f[0].toLongLong();
    h.status = StatusFromText(f[1]);
    h.name = f[2];
    h.begin = DateFromText(f[3]);
    h.end = DateFromText(f[4]);
    return h;
}

QString RegularScheduleText() {
    return QStringLiteral("常规");
}

QString ScheduleText(const QString& schedule) {
    return schedule.isEmpty() ? RegularScheduleText() : schedule;
}

QString ScheduleFromText(const QString& text) {
    const QString name = text.trimmed();
    // Trimming first means " 常规 " is also stored as the regular (empty) schedule.
    return name == RegularScheduleText() ? QString() : name;
}

QString DayRuleKindText(DayRuleKind kind) {
    return kind == DayRuleKind::MakeUpWorkday ? QStringLiteral("调休上班")
                                              : QStringLiteral("特殊作息");
}

std::optional<DayRuleKind> DayRuleKindFromText(const QString& text) {
    // Accepts exactly the two texts DayRuleKindText writes.
    for (DayRuleKind kind : {DayRuleKind::MakeUpWorkday, DayRuleKind::SpecialSchedule}) {
        if (text == DayRuleKindText(kind))
            return kind;
    }
    return std::nullopt;
}

QString WeekdayText(int dayOfWeek) {
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? QStringLiteral("周") + WeekdayChar(dayOfWeek)
                                            : QString();
}

int WeekdayFromText(const QString& text) {
    for (int day = 1; day <= 7; ++day) {
        if (text == WeekdayText(day))
            return day;
    }
    return 0;
}

QString DayRuleEffectText(const DayRule& rule) {
    // A weekday outside 1..7 leaves the weekday part empty.
    if (rule.kind == DayRuleKind::MakeUpWorkday)
        return QStringLiteral("调休上班，按") + WeekdayText(rule.weekday) + QStringLiteral("上课");
    return QStringLiteral("特殊作息：") + ScheduleText(rule.schedule);
}

bool DayRuleFromFields(const QStringList& f, DayRule* rule) {
    if (f.size() < kDayRuleColumns.size())
        return false;
    const std::optional<DayRuleKind> kind = DayRuleKindFromText(f[3]);
    rule->id = f[0].toLongLong();
    rule->status = StatusFromText(f[1]);
    rule->name = f[2];
    rule->kind = kind.value_or(DayRuleKind::MakeUpWorkday);
    rule->begin = DateFromText(f[4]);
    rule->end = DateFromText(f[5]);
    rule->weekday = WeekdayFromText(f[6]);
    rule->schedule = ScheduleFromText(f[7]);
    return kind.has_value();
}

QStringList DayRuleFields(const DayRule& rule) {
    return {StatusText(rule.status),
            rule.name,
            DayRuleKindText(rule.kind),
            DateText(rule.begin),
            DateText(rule.end),
            rule.kind == DayRuleKind::MakeUpWorkday ? WeekdayText(rule.weekday) : QString(),
            rule.kind == DayRuleKind::SpecialSchedule ? rule.schedule : QString()};
}

QString OneLineText(QString text) {
    // The text is taken by value, so it is changed in place and returned.
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}
