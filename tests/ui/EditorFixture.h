#pragma once

// Shared by the editor and list-menu tests: a fresh data folder per test, a fake prompter,
// direct access to the stored plans and holidays, and control lookups by name.

#include "TestDatabase.h"
#include "UiPrompter.h"
#include "core/model/PlanValues.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

struct DataFolderFixture {
    QTemporaryDir dir;
    UiPrompter prompter;
    DataFolderFixture() { SetDataFolderOverride(dir.path()); }
    ~DataFolderFixture() {
        CloseAllDatabases();
        SetDataFolderOverride({});
    }
};

// The stored texts the tests write and expect, spelled out so that what the program stores is
// compared byte for byte.
inline const QString kEnabledText = QStringLiteral("已启用");
inline const QString kDisabledText = QStringLiteral("已禁用");
inline const QString kDoneText = QStringLiteral("成功完成");
inline const QString kNoLimitText = QStringLiteral("无限制");

// The stored PlanType of a kind.
inline QString typeText(PlanKind kind) {
    switch (kind) {
    case PlanKind::Once:
        return QStringLiteral("一次性定时播放");
    case PlanKind::Day:
        return QStringLiteral("每天定时播放");
    case PlanKind::Week:
        return QStringLiteral("每周定时播放");
    case PlanKind::Month:
        return QStringLiteral("每月定时播放");
    }
    return {};
}

// A stored plan of the kind with the music "/m/a b.mp3"; its ID, or -1.
inline qint64 insertPlan(PlanKind kind, const QString& status, const QString& name,
                         const QString& playDate = QStringLiteral("每天"),
                         const QString& begin = QStringLiteral("08:00:00"),
                         const QString& end = QStringLiteral("08:05:00"),
                         const QString& limitBegin = kNoLimitText,
                         const QString& limitEnd = kNoLimitText) {
    const QString sql = SqlLines({" insert into tb_Plan ",
                                  "(PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, "
                                  "MusicUrl, LimitBeginDate, LimitEndDate)",
                                  " values (?,?,?,?,?,?,?,?,?)"});
    if (!InsertSQL(sql, {typeText(kind), status, name, playDate, begin, end,
                         QStringLiteral("/m/a b.mp3"), limitBegin, limitEnd}))
        return -1;
    return QueryTable("select max(ID) as ID from tb_Plan").FieldAsString("ID").toLongLong();
}

inline qint64 insertHoliday(const QString& name, const QString& status, const QString& begin,
                            const QString& end) {
    if (!InsertSQL(" insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) "
                   " values (?,?,?,?)",
                   {name, status, begin, end}))
        return -1;
    return QueryTable("select max(ID) as ID from tb_Holiday").FieldAsString("ID").toLongLong();
}

// The stored plans of a kind, ordered by ID: the nine stored fields after the ID, joined by '|'.
inline QStringList storedPlans(PlanKind kind) {
    TSQLiteTable t = QueryTable(" select Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl,"
                                " LimitBeginDate, LimitEndDate from tb_Plan where PlanType =? "
                                " order by ID",
                                {typeText(kind)});
    QStringList rows;
    for (; !t.Eof(); t.Next()) {
        QStringList cells;
        for (int c = 0; c < 8; ++c)
            cells << t.FieldAsString(c);
        rows << cells.join('|');
    }
    return rows;
}

inline int countRows(const QString& sql, const SqlParams& params = {}) {
    return QueryTable(sql, params).Count();
}

inline QStringList storedHolidays() {
    TSQLiteTable t =
        QueryTable(" select HolidayName, Status, BeginDate, EndDate from tb_Holiday order by ID");
    QStringList rows;
    for (; !t.Eof(); t.Next()) {
        rows << QStringList{t.FieldAsString(0), t.FieldAsString(1), t.FieldAsString(2),
                            t.FieldAsString(3)}
                    .join('|');
    }
    return rows;
}

template <class T> T* child(QObject* parent, const char* name) {
    T* c = parent->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

inline QString message(QObject* dialog) {
    return child<QLabel>(dialog, "lblMsg")->text();
}

// Sets a time "HH:mm:ss" into three lists as the user would (the change signals run).
inline void setTime(QObject* dialog, const QString& prefix, const QString& time) {
    const char* parts[] = {"Hour", "Minute", "Second"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = (prefix + parts[i]).toLatin1();
        auto* combo = child<QComboBox>(dialog, name.constData());
        combo->setCurrentIndex(combo->findText(time.mid(i * 3, 2)));
    }
}
