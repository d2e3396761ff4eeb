/*
 * Turns a ScheduleChange into bytes and back for handing between processes. The writer and the
 * reader walk the same fixed order: a layout number, the change's enums and id, one plan, holiday,
 * rule, user and zones record, then three counted lists. Paired put/get overloads per row type
 * keep both directions in step, so a field added to one must be added to the other at the same
 * place, and kLayout raised. Reading goes into a local copy and is accepted only when the stream
 * is whole, fully used and the checked enums are in range.
 */
#include "core/model/ScheduleChangeData.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// Grows when the layout changes: a window and an engine of different builds refuse each
// other's bytes instead of misreading them.
constexpr quint32 kLayout = 3;

// Every enum travels as one byte, so an enum value above 255 would be cut.
template <typename E> void putEnum(QDataStream& out, E value) {
    out << quint8(value);
}

// The cast does not check the range; ScheduleChangeFromData checks the change's table, action,
// kind and role after reading.
template <typename E> void getEnum(QDataStream& in, E* value) {
    quint8 raw = 0;
    in >> raw;
    *value = static_cast<E>(raw);
}

void put(QDataStream& out, const Plan& p) {
    out << p.id;
    putEnum(out, p.kind);
    putEnum(out, p.status);
    // weekdays and monthDay are narrowed to one byte each, and get() reads them back the same way.
    out << quint8(p.weekdays) << quint8(p.monthDay) << p.unlimited << p.playDate << p.begin << p.end
        << p.limitBegin << p.limitEnd << p.name << p.music << p.schedule;
}

void get(QDataStream& in, Plan* p) {
    in >> p->id;
    getEnum(in, &p->kind);
    getEnum(in, &p->status);
    quint8 weekdays = 0, monthDay = 0;
    in >> weekdays >> monthDay >> p->unlimited >> p->playDate >> p->begin >> p->end >>
        p->limitBegin >> p->limitEnd >> p->name >> p->music >> p->schedule;
    p->weekdays = weekdays;
    p->monthDay = monthDay;
}

void put(QDataStream& out, const Holiday& h) {
    out << h.id;
    putEnum(out, h.status);
    out << h.name << h.begin << h.end;
}

void get(QDataStream& in, Holiday* h) {
    in >> h->id;
    getEnum(in, &h->status);
    in >> h->name >> h->begin >> h->end;
}

void put(QDataStream& out, const DayRule& r) {
    out << r.id;
    putEnum(out, r.status);
    out << r.name;
    putEnum(out, r.kind);
    out << r.begin << r.end << qint32(r.weekday) << r.schedule;
}

void get(QDataStream& in, DayRule* r) {
    in >> r->id;
    getEnum(in, &r->status);
    in >> r->name;
    getEnum(in, &r->kind);
    qint32 weekday = 0;
    in >> r->begin >> r->end >> weekday >> r->schedule;
    r->weekday = weekday;
}

void put(QDataStream& out, const UserFields& u) {
    // The role byte is always written (Viewer as filler when absent) behind a presence flag, so
    // the layout does not depend on the value.
    out << u.name << u.role.has_value() << quint8(u.role.value_or(Role::Viewer)) << u.passwordHash;
}

void get(QDataStream& in, UserFields* u) {
    bool hasRole = false;
    quint8 role = 0;
    in >> u->name >> hasRole >> role >> u->passwordHash;
    u->role.reset();
    if (hasRole)
        u->role = static_cast<Role>(role);
}

void put(QDataStream& out, const std::optional<PlanZones>& z) {
    // Absent zones still write a false `every` and an empty list, keeping three fields in every
    // case.
    out << z.has_value() << (z && z->every) << (z ? z->names : QStringList());
}

void get(QDataStream& in, std::optional<PlanZones>* z) {
    bool has = false, every = false;
    QStringList names;
    in >> has >> every >> names;
    z->reset();
    if (has)
        *z = PlanZones{every, names};
}

template <typename T> void putList(QDataStream& out, const QList<T>& rows) {
    out << quint32(rows.size());
    for (const T& row : rows)
        put(out, row);
}

// Stops at a count the bytes cannot hold, so that a bad count allocates nothing large.
template <typename T> void getList(QDataStream& in, QList<T>* rows) {
    quint32 count = 0;
    in >> count;
    // Each step needs a healthy, unfinished stream. A count larger than the bytes can hold stops
    // the loop early instead of reserving memory.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        T row;
        get(in, &row);
        rows->append(row);
    }
    // A stopped loop leaves fewer rows than the count, and that marks the whole read as corrupt.
    if (quint32(rows->size()) != count)
        in.setStatus(QDataStream::ReadCorruptData);
}

} // namespace

QByteArray ScheduleChangeData(const ScheduleChange& c) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // A fixed stream version keeps Qt's encoding of dates, times and strings the same on both
    // sides.
    out.setVersion(QDataStream::Qt_6_4);
    out << kLayout;
    putEnum(out, c.table);
    putEnum(out, c.action);
    putEnum(out, c.kind);
    out << c.id;
    putEnum(out, c.status);
    put(out, c.plan);
    put(out, c.holiday);
    put(out, c.rule);
    put(out, c.user);
    put(out, c.zones);
    putList(out, c.plans);
    putList(out, c.holidays);
    putList(out, c.rules);
    return data;
}

bool ScheduleChangeFromData(const QByteArray& data, ScheduleChange* change) {
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 layout = 0;
    in >> layout;
    // A different layout number means a different build; it is refused before any field is read.
    if (layout != kLayout)
        return false;
    // Read into a local so that *change is written only after every check passed.
    ScheduleChange c;
    getEnum(in, &c.table);
    getEnum(in, &c.action);
    getEnum(in, &c.kind);
    in >> c.id;
    getEnum(in, &c.status);
    get(in, &c.plan);
    get(in, &c.holiday);
    get(in, &c.rule);
    get(in, &c.user);
    get(in, &c.zones);
    getList(in, &c.plans);
    getList(in, &c.holidays);
    getList(in, &c.rules);
    // Whole, nothing after it, and the change's own enums within their ranges.
    if (in.status() != QDataStream::Ok || !in.atEnd() || c.table > ScheduleTable::Users ||
        (c.user.role && *c.user.role > Role::Admin) || c.action > ScheduleAction::AddRows ||
        c.kind > PlanKind::Month)
        return false;
    *change = c;
    return true;
}
