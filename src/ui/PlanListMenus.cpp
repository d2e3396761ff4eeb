/*
 * Gives each list view (the four plan kinds, holidays and day rules) a context menu built by
 * buildMenu with the same set of command items. Each item, and a double click on a row, calls that
 * list's Run*Command. Those find the focused row's record in PlanLists and either pass it to a
 * PlanEditing or DayRuleEditing object, or open an editor window. Each editor window is created on
 * first use, parented to the owner, and reused after that. install wires the plan and holiday
 * lists and installRules wires the rules list. The frmEdit* accessors return the editors, or null
 * before they are first opened.
 */
#include "ui/PlanListMenus.h"

#include "core/model/DayRuleEditing.h"
#include "core/model/PlanEditing.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "ui/Boxes.h"
#include "ui/GridTreeView.h"
#include "ui/MenuIcons.h"
#include "ui/ufrmEditDay.h"
#include "ui/ufrmEditDayRule.h"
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
const QString kRuleKind = QStringLiteral("调休与特殊作息");
const QString kCannotUndo = QStringLiteral("删除后不能恢复！") + QStringLiteral("\r\r") +
                            QStringLiteral("选择【是】继续删除，选择【否】取消操作。");

// Returns -1 for a null view or a focused row at or beyond the list's RowCount, so a stale focus
// never indexes past the end.
int focusedRow(const GridTreeView* view, const TVirtualTreeAdapter& list) {
    if (!view)
        return -1;
    const int row = view->focusedRow();
    return row >= 0 && row < list.RowCount() ? row : -1;
}

// The focused row's value; nullptr (nothing to do) when there is no focused row.
template <class Row> const Row* focused(const GridTreeView* view, const TypedTable<Row>& list) {
    return list.Find(focusedRow(view, list));
}

// raise and activateWindow bring a reused editor that is already open to the front instead of
// leaving it behind the main window.
template <typename Editor> void showEditor(Editor* editor, EditMode mode, const QString& kind) {
    editor->setMode(mode);
    editor->setWindowTitle(editor->okButton()->text() + QStringLiteral(": ") + kind);
    editor->show();
    editor->raise();
    editor->activateWindow();
}

} // namespace

PlanListMenus::PlanListMenus(QWidget* owner, PlanLists& lists, Reporter& reporter,
                             Audition audition)
    : QObject(owner), m_owner(owner), m_lists(lists), m_reporter(reporter),
      m_audition(std::move(audition)) {
    // Index i is cast to PlanKind, so this order must match PlanKind's values. The frmEdit*
    // accessors and install's views array use the same indexes.
    const char* suffixes[] = {"Once", "Day", "Week", "Month"};
    for (int i = 0; i < 4; ++i) {
        m_plans[i].kind = static_cast<PlanKind>(i);
        m_plans[i].suffix = QLatin1String(suffixes[i]);
    }
}

PlanListMenus::~PlanListMenus() = default;

void PlanListMenus::install(GridTreeView* vstOnce, GridTreeView* vstDay, GridTreeView* vstWeek,
                            GridTreeView* vstMonth, GridTreeView* vstHoliday) {
    GridTreeView* views[4] = {vstOnce, vstDay, vstWeek, vstMonth};
    for (int i = 0; i < 4; ++i) {
        PlanMenu& m = m_plans[i];
        m.view = views[i];
        // Object names become "pmOnce", "pmDay" and so on. kind is captured by value, so each menu
        // runs its own list's commands.
        m.menu = buildMenu(QStringLiteral("pm") + m.suffix, m.suffix, true, views[i],
                           [this, kind = m.kind](Command c) { RunPlanCommand(kind, c); });
    }
    m_vstHoliday = vstHoliday;
    // The holiday and rule menus are built without the audition item.
    m_pmHoliday = buildMenu(QStringLiteral("pmHoliday"), QStringLiteral("Holiday"), false,
                            vstHoliday, [this](Command c) { RunHolidayCommand(c); });
}

void PlanListMenus::installRules(GridTreeView* vstRules) {
    m_vstRules = vstRules;
    m_pmRule = buildMenu(QStringLiteral("pmRule"), QStringLiteral("Rule"), false, vstRules,
                         [this](Command c) { RunRuleCommand(c); });
}

QMenu* PlanListMenus::buildMenu(const QString& name, const QString& suffix, bool withTest,
                                GridTreeView* view, std::function<void(Command)> run) {
    auto* menu = new QMenu(m_owner);
    menu->setObjectName(name);
    // Object names are "mni" + id + suffix, for example "mniEditWeek". run and command are
    // captured by value because the triggered lambda outlives this call, while item's own
    // reference captures are used only here.
    auto item = [&](const QString& id, const QString& caption, int image, Command command) {
        QAction* a = menu->addAction(ListMenuIcon(image), caption);
        a->setObjectName(QStringLiteral("mni") + id + suffix);
        connect(a, &QAction::triggered, this, [run, command] { run(command); });
    };
    if (withTest) {
        item(QStringLiteral("Test"), kTest, 0, Command::Test);
        menu->addSeparator();
    }
    // The one-time list's add item has always been named mniNAddOnce.
    item(suffix == QStringLiteral("Once") ? QStringLiteral("NAdd") : QStringLiteral("Add"), kAdd, 1,
         Command::Add);
    item(QStringLiteral("Edit"), kEdit, 2, Command::Edit);
    item(QStringLiteral("Delete"), kDelete, 3, Command::Delete);
    menu->addSeparator();
    item(QStringLiteral("Enable"), kEnable, 4, Command::Enable);
    item(QStringLiteral("Disable"), kDisable, 5, Command::Disable);
    menu->addSeparator();
    // The -1 image gives these "all" items an empty icon.
    item(QStringLiteral("EnableAll"), kEnableAll, -1, Command::EnableAll);
    item(QStringLiteral("DisableAll"), kDisableAll, -1, Command::DisableAll);
    item(QStringLiteral("DeleteAll"), kDeleteAll, -1, Command::DeleteAll);

    // With a null view the menu is still built, but nothing ever opens it.
    if (view) {
        connect(
            view, &GridTreeView::customContextMenuRequested, menu,
            [menu, view](const QPoint& pos) { menu->exec(view->viewport()->mapToGlobal(pos)); });
        // A double click on a row opens it for editing, as the list's hint says; the click
        // before it has made that row the focused one.
        connect(view, &GridTreeView::doubleClicked, this, [run](const QModelIndex& index) {
            // A double click on empty space gives an invalid index and opens nothing.
            if (index.isValid())
                run(Command::Edit);
        });
    }
    return menu;
}

TfrmEditMaster* PlanListMenus::planEditor(PlanMenu& m) {
    // Each kind's editor is built once and kept in its PlanMenu; every PlanKind value has a case.
    if (!m.editor) {
        switch (m.kind) {
        case PlanKind::Once:
            m.editor = new TfrmEditOnce(m_lists, m_reporter, m_owner);
            break;
        case PlanKind::Day:
            m.editor = new TfrmEditDay(m_lists, m_reporter, m_owner);
            break;
        case PlanKind::Week:
            m.editor = new TfrmEditWeek(m_lists, m_reporter, m_owner);
            break;
        case PlanKind::Month:
            m.editor = new TfrmEditMonth(m_lists, m_reporter, m_owner);
            break;
        }
    }
    return m.editor;
}

void PlanListMenus::RunPlanCommand(PlanKind kind, Command command) {
    PlanMenu& m = menuOf(kind);
    const PlanTable& list = m_lists.ForKind(kind);
    // The plan is null when no row is focused. Add and the three "all" commands do not need it.
    const Plan* plan = focused(m.view.data(), list);
    PlanEditing editing(m_lists, Actor::LocalWindow(), m_reporter);
    switch (command) {
    case Command::Test:
        // The audition callback may be empty, so it is checked before the call.
        if (plan && m_audition)
            m_audition(kind, plan->id);
        break;
    case Command::Add:
        // Add shows the editor without InitData.
        showEditor(planEditor(m), EditMode::Add, KindText(kind));
        break;
    case Command::Edit:
        // Edit passes the id, and EditPlan looks the row up again by that id.
        if (plan)
            EditPlan(kind, plan->id);
        break;
    case Command::Delete:
        if (plan)
            editing.DeletePlan(kind, plan->id);
        break;
    case Command::Enable:
    case Command::Disable:
        if (plan)
            editing.SetPlanStatus(kind, plan->id,
                                  command == Command::Enable ? Status::Enabled : Status::Disabled);
        break;
    case Command::EnableAll:
    case Command::DisableAll:
        editing.SetAllPlansStatus(kind, command == Command::EnableAll ? Status::Enabled
                                                                      : Status::Disabled);
        break;
    case Command::DeleteAll:
        // Deleting all plans of a kind happens only when the yes/no box returns true.
        if (AskYesNoBox(QStringLiteral("即将删除【") + KindText(kind) +
                        QStringLiteral("】的全部计划，") + kCannotUndo))
            editing.DeleteAllPlans(kind);
        break;
    }
}

void PlanListMenus::EditPlan(PlanKind kind, qint64 id) {
    PlanMenu& m = menuOf(kind);
    const PlanTable& list = m_lists.ForKind(kind);
    const int row = list.RowOfId(id);
    // An id that is not in the list opens nothing.
    if (row < 0)
        return;
    // The record is loaded before the window is shown. planEditor has already set m.editor, so
    // m.editor.data() is not null on the next line.
    planEditor(m)->InitData(list.At(row));
    showEditor(m.editor.data(), EditMode::Modify, KindText(kind));
}

TfrmEditHoliday* PlanListMenus::holidayEditor() {
    if (!m_editHoliday)
        m_editHoliday = new TfrmEditHoliday(m_lists, m_reporter, m_owner);
    return m_editHoliday;
}

void PlanListMenus::RunHolidayCommand(Command command) {
    const Holiday* holiday = focused(m_vstHoliday.data(), m_lists.holiday);
    PlanEditing editing(m_lists, Actor::LocalWindow(), m_reporter);
    switch (command) {
    // Holidays have no audition; their menu has no such item.
    case Command::Test:
        break;
    case Command::Add:
        showEditor(holidayEditor(), EditMode::Add, kHolidayKind);
        break;
    case Command::Edit:
        if (holiday)
            EditHoliday(holiday->id);
        break;
    case Command::Delete:
        if (holiday)
            editing.DeleteHoliday(holiday->id);
        break;
    case Command::Enable:
    case Command::Disable:
        if (holiday)
            editing.SetHolidayStatus(holiday->id, command == Command::Enable ? Status::Enabled
                                                                             : Status::Disabled);
        break;
    case Command::EnableAll:
    case Command::DisableAll:
        editing.SetAllHolidaysStatus(command == Command::EnableAll ? Status::Enabled
                                                                   : Status::Disabled);
        break;
    case Command::DeleteAll:
        if (AskYesNoBox(QStringLiteral("即将删除【排除节假日】的全部记录，") + kCannotUndo))
            editing.DeleteAllHolidays();
        break;
    }
}

void PlanListMenus::EditHoliday(qint64 id) {
    // The holiday is found by a linear search on its id, so the row is never trusted from the
    // view's focus.
    const int row = m_lists.holiday.IndexWhere([id](const Holiday& h) { return h.id == id; });
    if (row < 0)
        return;
    TfrmEditHoliday* editor = holidayEditor();
    editor->InitData(m_lists.holiday.At(row));
    showEditor(editor, EditMode::Modify, kHolidayKind);
}

TfrmEditDayRule* PlanListMenus::ruleEditor() {
    if (!m_editRule)
        m_editRule = new TfrmEditDayRule(m_lists, m_reporter, m_owner);
    return m_editRule;
}

void PlanListMenus::EditRule(qint64 id) {
    const int row = m_lists.rules.IndexWhere([id](const DayRule& r) { return r.id == id; });
    if (row < 0)
        return;
    TfrmEditDayRule* editor = ruleEditor();
    editor->InitData(m_lists.rules.At(row));
    showEditor(editor, EditMode::Modify, kRuleKind);
}

void PlanListMenus::RunRuleCommand(Command command) {
    // Day rules are changed through DayRuleEditing, not PlanEditing.
    const DayRule* rule = focused(m_vstRules.data(), m_lists.rules);
    DayRuleEditing editing(m_lists, Actor::LocalWindow(), m_reporter);
    switch (command) {
    case Command::Test:
        break;
    case Command::Add:
        showEditor(ruleEditor(), EditMode::Add, kRuleKind);
        break;
    case Command::Edit:
        if (rule)
            EditRule(rule->id);
        break;
    case Command::Delete:
        if (rule)
            editing.DeleteRule(rule->id);
        break;
    case Command::Enable:
    case Command::Disable:
        if (rule)
            editing.SetRuleStatus(rule->id,
                                  command == Command::Enable ? Status::Enabled : Status::Disabled);
        break;
    case Command::EnableAll:
    case Command::DisableAll:
        editing.SetAllRulesStatus(command == Command::EnableAll ? Status::Enabled
                                                                : Status::Disabled);
        break;
    case Command::DeleteAll:
        if (AskYesNoBox(QStringLiteral("即将删除【调休与特殊作息】的全部规则，") + kCannotUndo))
            editing.DeleteAllRules();
        break;
    }
}

TfrmEditOnce* PlanListMenus::frmEditOnce() const {
    // Index 0 is Once, as set in the constructor. The result is null until that editor has been
    // created.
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
    // Null until the holiday list's Add or Edit first opens the editor.
    return m_editHoliday;
}

TfrmEditDayRule* PlanListMenus::frmEditDayRule() const {
    return m_editRule;
}
