#pragma once

// Shared by the school-calendar window tests: a main window on a fresh data folder with a fixed
// clock, rules and plans stored as the program stores them, menu items run by name.

#include "EditorFixture.h"
#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePower.h"
#include "TestDatabase.h"
#include "core/model/DayRuleStore.h"
#include "core/model/PlanStore.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "ui/GridTreeView.h"
#include "ui/ufrmMain.h"

#include <QAction>
#include <QMenu>

#include <memory>

struct MainWindowFixture : DataFolderFixture {
    QTemporaryDir home;
    FakeClock clock{QDateTime(QDate(2026, 10, 8), QTime(7, 0, 0))};
    FakeAudioOutput audio;
    FakePower power;
    std::unique_ptr<TfrmMain> window;

    MainWindowFixture() {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    }
    ~MainWindowFixture() { window.reset(); }

    TfrmMain& open() {
        window = std::make_unique<TfrmMain>(clock, audio, power, TestDb(), prompter);
        prompter.follow(window->messageCenter());
        window->show();
        return *window;
    }
    GridTreeView* view(const char* name) { return child<GridTreeView>(window.get(), name); }
    // Runs a menu item as a click on it does.
    void trigger(const char* menu, const char* item) {
        QAction* action = child<QMenu>(window.get(), menu)->findChild<QAction*>(item);
        QVERIFY2(action, item);
        action->trigger();
    }
    // Makes the row of the id the focused one, as a click on it does.
    template <class Row>
    void focusId(const char* viewName, const TypedTable<Row>& list, qint64 id) {
        GridTreeView* v = view(viewName);
        const int row = list.IndexWhere([id](const Row& r) { return r.id == id; });
        QVERIFY(row >= 0);
        v->setCurrentIndex(v->model()->index(row, 0));
        QCOMPARE(v->focusedRow(), row);
    }
};

inline qint64 storeRule(const QString& name, DayRuleKind kind, const QDate& begin, const QDate& end,
                        int weekday = 1, const QString& schedule = {},
                        Status status = Status::Enabled) {
    DayRule rule;
    rule.name = name;
    rule.kind = kind;
    rule.begin = begin;
    rule.end = end;
    rule.weekday = weekday;
    rule.schedule = schedule;
    rule.status = status;
    if (!DayRuleStore::AddRule(TestDb(), rule))
        return -1;
    return QueryTable("select max(ID) as ID from tb_DayRule").FieldAsString("ID").toLongLong();
}

inline qint64 storePlan(PlanKind kind, const QString& name, const QString& schedule = {}) {
    Plan plan;
    plan.kind = kind;
    plan.name = name;
    plan.weekdays = WeekdayBit(1) | WeekdayBit(3);
    plan.monthDay = 5;
    plan.playDate = QDate(2026, 10, 9);
    plan.begin = QTime(8, 0);
    plan.end = QTime(8, 5);
    plan.music = QStringLiteral("/m/bell.mp3");
    plan.schedule = schedule;
    if (!PlanStore::AddPlan(TestDb(), plan))
        return -1;
    return QueryTable("select max(ID) as ID from tb_Plan").FieldAsString("ID").toLongLong();
}

// The stored rules, ordered by ID: the stored fields after the ID, joined by '|'.
inline QStringList storedRules() {
    TSQLiteTable t = QueryTable(" select Status, RuleName, RuleType, BeginDate, EndDate, Weekday,"
                                " Schedule from tb_DayRule order by ID");
    QStringList rows;
    for (; !t.Eof(); t.Next()) {
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            cells << t.FieldAsString(c);
        rows << cells.join('|');
    }
    return rows;
}
