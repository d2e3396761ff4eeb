#pragma once

#include "core/model/PlanValues.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

struct PlanLists;
class Reporter;
class GridTreeView;
class QMenu;
class QWidget;
class TfrmEditMaster;
class TfrmEditOnce;
class TfrmEditDay;
class TfrmEditWeek;
class TfrmEditMonth;
class TfrmEditHoliday;
class TfrmEditDayRule;

// The popup menus of the four plan lists, the holiday list and the day-rule list, and what their
// commands do: audition, open the editor to add or modify, delete, enable, disable one row or all
// rows. Every command that changes data runs one statement and reloads the list from the database.
// Commands act on the focused row of the list view; the views must show the lists' models.
// The editors are created on first use, owned by `owner`, shown modelessly and reused.
class PlanListMenus : public QObject {
    Q_OBJECT
public:
    // The commands of the lists' menus.
    enum class Command {
        Test,
        Add,
        Edit,
        Delete,
        Enable,
        Disable,
        EnableAll,
        DisableAll,
        DeleteAll
    };
    using Audition = std::function<void(PlanKind kind, qint64 planId)>;
    // audition is called with the kind and ID of the focused plan for "试听".
    PlanListMenus(QWidget* owner, PlanLists& lists, Reporter& reporter, Audition audition);
    ~PlanListMenus() override;

    // Builds the menus and opens each on its view's context-menu request.
    void install(GridTreeView* vstOnce, GridTreeView* vstDay, GridTreeView* vstWeek,
                 GridTreeView* vstMonth, GridTreeView* vstHoliday);

    // The day-rule list's menu (pmRule), like the holiday list's.
    void installRules(GridTreeView* vstRules);

    // A command of a plan list's menu, on its focused row where it needs one.
    void RunPlanCommand(PlanKind kind, Command command);
    // A command of the holiday list's menu, on its focused row where it needs one.
    void RunHolidayCommand(Command command);
    // Opens the editor of the plan of this kind and ID, as "修改" on its row does; nothing when
    // the list no longer holds it.
    void EditPlan(PlanKind kind, qint64 id);
    // A command of the day-rule list's menu, on its focused row where it needs one.
    void RunRuleCommand(Command command);
    // Open the editor of the holiday or rule with this ID, as "修改" on its row does; nothing
    // when the list no longer holds it.
    void EditHoliday(qint64 id);
    void EditRule(qint64 id);

    // The menus (nullptr before install).
    QMenu* pmOnce() const { return m_plans[0].menu; }
    QMenu* pmDay() const { return m_plans[1].menu; }
    QMenu* pmWeek() const { return m_plans[2].menu; }
    QMenu* pmMonth() const { return m_plans[3].menu; }
    QMenu* pmHoliday() const { return m_pmHoliday; }
    QMenu* pmRule() const { return m_pmRule; }

    // The editors (nullptr until first used).
    TfrmEditOnce* frmEditOnce() const;
    TfrmEditDay* frmEditDay() const;
    TfrmEditWeek* frmEditWeek() const;
    TfrmEditMonth* frmEditMonth() const;
    TfrmEditHoliday* frmEditHoliday() const;
    TfrmEditDayRule* frmEditDayRule() const;

private:
    struct PlanMenu {
        PlanKind kind = PlanKind::Once;
        QString suffix; // item names: mniTest<suffix> ...
        QPointer<GridTreeView> view;
        QMenu* menu = nullptr;
        QPointer<TfrmEditMaster> editor;
    };

    PlanMenu& menuOf(PlanKind kind) { return m_plans[static_cast<int>(kind)]; }
    TfrmEditMaster* planEditor(PlanMenu& m);
    TfrmEditHoliday* holidayEditor();
    TfrmEditDayRule* ruleEditor();
    QMenu* buildMenu(const QString& name, const QString& suffix, bool withTest, GridTreeView* view,
                     std::function<void(Command)> run);

    QWidget* m_owner;
    PlanLists& m_lists;
    Reporter& m_reporter;
    Audition m_audition;
    PlanMenu m_plans[4];
    QPointer<GridTreeView> m_vstHoliday;
    QMenu* m_pmHoliday = nullptr;
    QPointer<TfrmEditHoliday> m_editHoliday;
    QPointer<GridTreeView> m_vstRules;
    QMenu* m_pmRule = nullptr;
    QPointer<TfrmEditDayRule> m_editRule;
};
