#include "ui/PlanListMenus.h"

#include "core/messages/Prompter.h"
#include "core/model/PlanStatus.h"
#include "core/model/PlanStore.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"
#include "ui/GridTreeView.h"
#include "ui/MenuIcons.h"
#include "ui/ufrmEditDay.h"
#include "ui/ufrmEditHoliday.h"
#include "ui/ufrmEditMonth.h"
#include "ui/ufrmEditOnce.h"
#include "ui/ufrmEditWeek.h"

#include <QMenu>
#include <QPushButton>

namespace {

const QString kTest = QStringLiteral("试听");
const QString kAdd = QStringLiteral("添加");
const QString kEdit = QStringLiteral("修改");
const QString kDelete = QStringLiteral("删除");
const QString kEnable = QStringLiteral("启用");
const QString kDisable = QStringLiteral("禁用");
const QString kEnableAll = QStringLiteral("启用全部");
const QString kDisableAll = QStringLiteral("禁用全部");
const QString kDeleteAll = QStringLiteral("删除全部");
const QString kHolidayKind = QStringLiteral("排除节假日");
const QString kCannotUndo = QStringLiteral("删除后不能恢复！") + QStringLiteral("\r\r") +
                            QStringLiteral("选择【是】继续删除，选择【否】取消操作。");

int focusedRow(const GridTreeView* view, const TVirtualTreeAdapter& list) {
    if (!view)
        return -1;
    const int row = view->focusedRow();
    return row >= 0 && row < list.RowCount() ? row : -1;
}

// The focused row's ID cell; false (nothing to do) when there is no focused row.
bool focusedId(const GridTreeView* view, const TVirtualTreeAdapter& list, int idCell, QString* id) {
    const int row = focusedRow(view, list);
    if (row < 0)
        return false;
    *id = list.GetCell(idCell, row);
    return true;
}

// Shows a failure; true when the command went through.
bool shown(const DbResult& result) {
    ShowDbFailure(result);
    return result.ok();
}

template <typename Editor> void showEditor(Editor* editor, EditMode mode, const QString& kind) {
    editor->setMode(mode);
    editor->setWindowTitle(editor->okButton()->text() + QStringLiteral(": ") + kind);
    editor->show();
    editor->raise();
    editor->activateWindow();
}

} // namespace

PlanListMenus::PlanListMenus(QWidget* owner, PlanLists& lists, Audition audition)
    : QObject(owner), m_owner(owner), m_lists(lists), m_audition(std::move(audition)) {
    m_plans[0].kind = kPlanTypeOnce;
    m_plans[0].suffix = QStringLiteral("Once");
    m_plans[0].list = &lists.once;
    m_plans[1].kind = kPlanTypeDay;
    m_plans[1].suffix = QStringLiteral("Day");
    m_plans[1].list = &lists.day;
    m_plans[2].kind = kPlanTypeWeek;
    m_plans[2].suffix = QStringLiteral("Week");
    m_plans[2].list = &lists.week;
    m_plans[3].kind = kPlanTypeMonth;
    m_plans[3].suffix = QStringLiteral("Month");
    m_plans[3].list = &lists.month;
}

PlanListMenus::~PlanListMenus() = default;

void PlanListMenus::install(GridTreeView* vstOnce, GridTreeView* vstDay, GridTreeView* vstWeek,
                            GridTreeView* vstMonth, GridTreeView* vstHoliday) {
    GridTreeView* views[4] = {vstOnce, vstDay, vstWeek, vstMonth};
    void (PlanListMenus::*handlers[4])(const QString&) = {
        &PlanListMenus::mniOnceClick, &PlanListMenus::mniDayClick, &PlanListMenus::mniWeekClick,
        &PlanListMenus::mniMonthClick};
    for (int i = 0; i < 4; ++i) {
        m_plans[i].view = views[i];
        m_plans[i].menu = buildMenu(QStringLiteral("pm") + m_plans[i].suffix, m_plans[i].suffix,
                                    true, views[i], handlers[i]);
    }
    m_vstHoliday = vstHoliday;
    m_pmHoliday = buildMenu(QStringLiteral("pmHoliday"), QStringLiteral("Holiday"), false,
                            vstHoliday, &PlanListMenus::mniHolidayClick);
}

QMenu* PlanListMenus::buildMenu(const QString& name, const QString& suffix, bool withTest,
                                GridTreeView* view,
                                void (PlanListMenus::*handler)(const QString&)) {
    auto* menu = new QMenu(m_owner);
    menu->setObjectName(name);
    auto item = [&](const QString& id, const QString& caption, int image) {
        QAction* a = menu->addAction(ListMenuIcon(image), caption);
        a->setObjectName(QStringLiteral("mni") + id + suffix);
    };
    if (withTest) {
        item(QStringLiteral("Test"), kTest, 0);
        menu->addSeparator();
    }
    // The one-time list's add item has always been named mniNAddOnce.
    item(suffix == QStringLiteral("Once") ? QStringLiteral("NAdd") : QStringLiteral("Add"), kAdd,
         1);
    item(QStringLiteral("Edit"), kEdit, 2);
    item(QStringLiteral("Delete"), kDelete, 3);
    menu->addSeparator();
    item(QStringLiteral("Enable"), kEnable, 4);
    item(QStringLiteral("Disable"), kDisable, 5);
    menu->addSeparator();
    item(QStringLiteral("EnableAll"), kEnableAll, -1);
    item(QStringLiteral("DisableAll"), kDisableAll, -1);
    item(QStringLiteral("DeleteAll"), kDeleteAll, -1);

    connect(menu, &QMenu::triggered, this,
            [this, handler](QAction* action) { (this->*handler)(action->text()); });
    if (view) {
        connect(
            view, &GridTreeView::customContextMenuRequested, menu,
            [menu, view](const QPoint& pos) { menu->exec(view->viewport()->mapToGlobal(pos)); });
        // A double click on a row opens it for editing, as the list's hint says; the click
        // before it has made that row the focused one.
        connect(view, &GridTreeView::doubleClicked, this,
                [this, handler](const QModelIndex& index) {
                    if (index.isValid())
                        (this->*handler)(kEdit);
                });
    }
    return menu;
}

void PlanListMenus::mniOnceClick(const QString& caption) {
    planMenuClick(m_plans[0], caption);
}

void PlanListMenus::mniDayClick(const QString& caption) {
    planMenuClick(m_plans[1], caption);
}

void PlanListMenus::mniWeekClick(const QString& caption) {
    planMenuClick(m_plans[2], caption);
}

void PlanListMenus::mniMonthClick(const QString& caption) {
    planMenuClick(m_plans[3], caption);
}

TfrmEditMaster* PlanListMenus::planEditor(PlanMenu& m) {
    if (!m.editor) {
        if (m.kind == kPlanTypeOnce)
            m.editor = new TfrmEditOnce(m_lists, m_owner);
        else if (m.kind == kPlanTypeDay)
            m.editor = new TfrmEditDay(m_lists, m_owner);
        else if (m.kind == kPlanTypeWeek)
            m.editor = new TfrmEditWeek(m_lists, m_owner);
        else
            m.editor = new TfrmEditMonth(m_lists, m_owner);
    }
    return m.editor;
}

void PlanListMenus::initPlanEditor(PlanMenu& m, int row) {
    planEditor(m)->InitData(m.list->GetNodeOnRow(row));
}

void PlanListMenus::planMenuClick(PlanMenu& m, const QString& caption) {
    TVirtualTreeAdapter& list = *m.list;
    QString id;
    if (caption == kTest) {
        const int row = focusedRow(m.view, list);
        if (row >= 0 && m_audition)
            m_audition(list, row);
    } else if (caption == kAdd) {
        showEditor(planEditor(m), EditMode::Add, m.kind);
    } else if (caption == kEdit) {
        const int row = focusedRow(m.view, list);
        if (row < 0)
            return;
        initPlanEditor(m, row);
        showEditor(m.editor.data(), EditMode::Modify, m.kind);
    } else if (caption == kDelete) {
        if (!focusedId(m.view, list, kPlanCellId, &id))
            return;
        // A refused ID stops here; a failed statement still reloads the list.
        const DbResult result = PlanStore::DeletePlan(m.kind, id);
        ShowDbFailure(result);
        if (result.kind() != DbResult::Kind::BadRowId)
            GetPlanList(list, m.kind);
    } else if (caption == kEnable || caption == kDisable) {
        if (!focusedId(m.view, list, kPlanCellId, &id))
            return;
        const QString status = caption == kEnable ? kStatusEnabled : kStatusDisabled;
        SetPlanStatus(m.kind, list, status, id);
    } else if (caption == kEnableAll || caption == kDisableAll) {
        const QString status = caption == kEnableAll ? kStatusEnabled : kStatusDisabled;
        if (shown(PlanStore::SetAllPlansStatus(m.kind, status)))
            GetPlanList(list, m.kind);
    } else if (caption == kDeleteAll) {
        if (!AskYesNo(QStringLiteral("即将删除【") + m.kind + QStringLiteral("】的全部计划，") +
                      kCannotUndo))
            return;
        ShowDbFailure(PlanStore::DeleteAllPlans(m.kind));
        GetPlanList(list, m.kind);
    }
}

void PlanListMenus::EditPlan(const QString& planType, const QString& id) {
    for (PlanMenu& m : m_plans) {
        if (m.kind != planType)
            continue;
        for (int row = 0; row < m.list->RowCount(); ++row) {
            if (m.list->GetCell(kPlanCellId, row) == id) {
                initPlanEditor(m, row);
                showEditor(m.editor.data(), EditMode::Modify, m.kind);
                return;
            }
        }
    }
}

TfrmEditHoliday* PlanListMenus::holidayEditor() {
    if (!m_editHoliday)
        m_editHoliday = new TfrmEditHoliday(m_lists, m_owner);
    return m_editHoliday;
}

void PlanListMenus::mniHolidayClick(const QString& caption) {
    TVirtualTreeAdapter& list = m_lists.holiday;
    QString id;
    if (caption == kAdd) {
        showEditor(holidayEditor(), EditMode::Add, kHolidayKind);
    } else if (caption == kEdit) {
        const int row = focusedRow(m_vstHoliday, list);
        if (row < 0)
            return;
        TfrmEditHoliday* editor = holidayEditor();
        editor->InitData(list.GetNodeOnRow(row));
        showEditor(editor, EditMode::Modify, kHolidayKind);
    } else if (caption == kDelete) {
        if (!focusedId(m_vstHoliday, list, kHolidayCellId, &id))
            return;
        const DbResult result = PlanStore::DeleteHoliday(id);
        ShowDbFailure(result);
        if (result.kind() != DbResult::Kind::BadRowId)
            GetHolidayList(list);
    } else if (caption == kEnable || caption == kDisable) {
        if (!focusedId(m_vstHoliday, list, kHolidayCellId, &id))
            return;
        const QString status = caption == kEnable ? kStatusEnabled : kStatusDisabled;
        if (shown(PlanStore::SetHolidayStatus(id, status)))
            GetHolidayList(list);
    } else if (caption == kEnableAll || caption == kDisableAll) {
        const QString status = caption == kEnableAll ? kStatusEnabled : kStatusDisabled;
        if (shown(PlanStore::SetAllHolidaysStatus(status)))
            GetHolidayList(list);
    } else if (caption == kDeleteAll) {
        if (!AskYesNo(QStringLiteral("即将删除【排除节假日】的全部记录，") + kCannotUndo))
            return;
        ShowDbFailure(PlanStore::DeleteAllHolidays());
        GetHolidayList(list);
    }
}

TfrmEditOnce* PlanListMenus::frmEditOnce() const {
    return qobject_cast<TfrmEditOnce*>(m_plans[0].editor.data());
}

TfrmEditDay* PlanListMenus::frmEditDay() const {
    return qobject_cast<TfrmEditDay*>(m_plans[1].editor.data());
}

TfrmEditWeek* PlanListMenus::frmEditWeek() const {
    return qobject_cast<TfrmEditWeek*>(m_plans[2].editor.data());
}

TfrmEditMonth* PlanListMenus::frmEditMonth() const {
    return qobject_cast<TfrmEditMonth*>(m_plans[3].editor.data());
}

TfrmEditHoliday* PlanListMenus::frmEditHoliday() const {
    return m_editHoliday;
}
