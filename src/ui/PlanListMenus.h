#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

struct PlanLists;
class GridTreeView;
class QMenu;
class QWidget;
class TVirtualTreeAdapter;
class TfrmEditMaster;
class TfrmEditOnce;
class TfrmEditDay;
class TfrmEditWeek;
class TfrmEditMonth;
class TfrmEditHoliday;

// The popup menus of the four plan lists and the holiday list, and what their commands do:
// audition, open the editor to add or modify, delete, enable, disable one row or all rows.
// Every command that changes data runs one statement and reloads the list from the database.
// Commands act on the focused row of the list view; the views must show the lists' models.
// The editors are created on first use, owned by `owner`, shown modelessly and reused.
class PlanListMenus : public QObject {
    Q_OBJECT
public:
    using Audition = std::function<void(const TVirtualTreeAdapter&, int)>;

    // audition is called with a plan list and its focused row for "试听".
    PlanListMenus(QWidget* owner, PlanLists& lists, Audition audition);
    ~PlanListMenus() override;

    // Builds the menus and opens each on its view's context-menu request.
    void install(GridTreeView* vstOnce, GridTreeView* vstDay, GridTreeView* vstWeek,
                 GridTreeView* vstMonth, GridTreeView* vstHoliday);

    // The menus' click handlers: the caption of the clicked item chooses the command.
    void mniOnceClick(const QString& caption);
    void mniDayClick(const QString& caption);
    void mniWeekClick(const QString& caption);
    void mniMonthClick(const QString& caption);
    void mniHolidayClick(const QString& caption);
    // Opens the editor of the plan of this kind and ID, as "修改" on its row does; nothing when
    // the list no longer holds it.
    void EditPlan(const QString& planType, const QString& id);

    // The menus (nullptr before install).
    QMenu* pmOnce() const { return m_plans[0].menu; }
    QMenu* pmDay() const { return m_plans[1].menu; }
    QMenu* pmWeek() const { return m_plans[2].menu; }
    QMenu* pmMonth() const { return m_plans[3].menu; }
    QMenu* pmHoliday() const { return m_pmHoliday; }

    // The editors (nullptr until first used).
    TfrmEditOnce* frmEditOnce() const;
    TfrmEditDay* frmEditDay() const;
    TfrmEditWeek* frmEditWeek() const;
    TfrmEditMonth* frmEditMonth() const;
    TfrmEditHoliday* frmEditHoliday() const;

private:
    struct PlanMenu {
        QString kind;
        QString suffix; // item names: mniTest<suffix> ...
        TVirtualTreeAdapter* list = nullptr;
        QPointer<GridTreeView> view;
        QMenu* menu = nullptr;
        QPointer<TfrmEditMaster> editor;
    };

    void planMenuClick(PlanMenu& m, const QString& caption);
    TfrmEditMaster* planEditor(PlanMenu& m);
    void initPlanEditor(PlanMenu& m, int row);
    TfrmEditHoliday* holidayEditor();
    QMenu* buildMenu(const QString& name, const QString& suffix, bool withTest, GridTreeView* view,
                     void (PlanListMenus::*handler)(const QString&));

    QWidget* m_owner;
    PlanLists& m_lists;
    Audition m_audition;
    PlanMenu m_plans[4];
    QPointer<GridTreeView> m_vstHoliday;
    QMenu* m_pmHoliday = nullptr;
    QPointer<TfrmEditHoliday> m_editHoliday;
};
