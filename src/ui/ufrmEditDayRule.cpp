/*
 * Builds the fixed-size dialog for a day rule. The kind combo decides which of two rows, both at y
 * 174, is visible: the weekday row or the schedule row. btnOkClick builds a rule from the inputs,
 * checks it with DayRuleEditing::Check, and then adds or modifies it according to m_mode. After an
 * add the dialog stays open with the name cleared; after a modify that succeeds it closes. The
 * schedule choices are refilled each time the dialog is shown, and InitData and setMode set what a
 * later OK does.
 */
#include "ui/ufrmEditDayRule.h"

#include "core/model/DayRuleEditing.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "ui/Boxes.h"
#include "ui/ScheduleChoice.h"

#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditDayRule::TfrmEditDayRule(PlanLists& lists, Reporter& reporter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_lists(lists), m_reporter(reporter) {
    setObjectName(QStringLiteral("frmEditDayRule"));
    setWindowTitle(QStringLiteral("编辑：调休与特殊作息"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);
    setFixedSize(379, 298);

    // The labels are right-aligned in a 100-pixel column starting at x 20, so every input can
    // start at x 128.
    auto label = [this](const char* name, const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(20, y, 100, 26);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    label("lblRuleName", QStringLiteral("规则名称:"), 22);
    edtRuleName = new QLineEdit(this);
    edtRuleName->setObjectName(QStringLiteral("edtRuleName"));
    edtRuleName->setGeometry(128, 22, 216, 26);
    edtRuleName->setAcceptDrops(false);
    label("lblRuleKind", QStringLiteral("规则类型:"), 60);
    cbbRuleKind = new QComboBox(this);
    cbbRuleKind->setObjectName(QStringLiteral("cbbRuleKind"));
    // Each item stores the kind's integer value as its data; kind() reads that value back and
    // casts it.
    for (DayRuleKind k : {DayRuleKind::MakeUpWorkday, DayRuleKind::SpecialSchedule})
        cbbRuleKind->addItem(DayRuleKindText(k), static_cast<int>(k));
    cbbRuleKind->setGeometry(128, 60, 140, 26);
    label("lblBeginDate", QStringLiteral("开始日期:"), 98);
    deBeginDate = MakeDateEdit(this, "deBeginDate");
    deBeginDate->setGeometry(128, 98, 140, 26);
    label("lblEndDate", QStringLiteral("结束日期:"), 136);
    deEndDate = MakeDateEdit(this, "deEndDate");
    deEndDate->setGeometry(128, 136, 140, 26);

    // One row: the weekday of a make-up day or the schedule of a special one.
    lblWeekday = label("lblWeekday", QStringLiteral("按周几上课:"), 174);
    cbbWeekday = new QComboBox(this);
    cbbWeekday->setObjectName(QStringLiteral("cbbWeekday"));
    // The item data is the weekday number from 1 to 7, which is what rule.weekday holds and what
    // InitData searches for.
    for (int day = 1; day <= 7; ++day)
        cbbWeekday->addItem(WeekdayText(day), day);
    cbbWeekday->setGeometry(128, 174, 140, 26);
    lblSchedule = label("lblRuleSchedule", QStringLiteral("作息方案:"), 174);
    cbbSchedule = MakeScheduleCombo(this, "cbbRuleSchedule");
    cbbSchedule->clear(); // a special schedule is never the regular one
    cbbSchedule->setGeometry(128, 174, 216, 26);

    lblMsg = new QLabel(QStringLiteral("提示:-"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);
    lblMsg->setGeometry(16, 214, 350, 22);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setGeometry(180, 252, 84, 30);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(276, 252, 84, 30);

    // Changing the kind swaps which row is visible. The call at the end applies the first item's
    // kind (make-up) at construction, because no index change fires for it.
    connect(cbbRuleKind, &QComboBox::currentIndexChanged, this, &TfrmEditDayRule::showKindInput);
    connect(btnOk, &QPushButton::clicked, this, &TfrmEditDayRule::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    showKindInput();
}

// btnOkClick reads m_mode to choose between AddRule and ModifyRule.
void TfrmEditDayRule::setMode(EditMode mode) {
    m_mode = mode;
    ApplyEditMode(btnOk, mode);
}

DayRuleKind TfrmEditDayRule::kind() const {
    return static_cast<DayRuleKind>(cbbRuleKind->currentData().toInt());
}

void TfrmEditDayRule::showKindInput() {
    const bool makeUp = kind() == DayRuleKind::MakeUpWorkday;
    lblWeekday->setVisible(makeUp);
    cbbWeekday->setVisible(makeUp);
    lblSchedule->setVisible(!makeUp);
    cbbSchedule->setVisible(!makeUp);
}

DayRule TfrmEditDayRule::ContentRule() const {
    DayRule rule;
    rule.id = m_ruleId;
    rule.status = Status::Enabled;
    rule.name = edtRuleName->text().trimmed();
    rule.kind = kind();
    rule.begin = deBeginDate->date();
    rule.end = deEndDate->date();
    // Only the input of the kind is kept: the other one is hidden.
    if (rule.kind == DayRuleKind::MakeUpWorkday)
        rule.weekday = cbbWeekday->currentData().toInt();
    else
        rule.schedule = ChosenSchedule(cbbSchedule);
    return rule;
}

void TfrmEditDayRule::CleanContent() {
    edtRuleName->clear();
}

void TfrmEditDayRule::btnOkClick() {
    const DayRule rule = ContentRule();
    // A refused rule leaves the dialog open. Its message goes to lblMsg and focus moves to the
    // faulty field; a rule fault focuses whichever of the weekday or schedule inputs the kind
    // shows.
    if (const EditOutcome checked = DayRuleEditing::Check(rule); !checked.ok) {
        lblMsg->setText(checked.message);
        if (checked.field == EditField::Name)
            edtRuleName->setFocus();
        else if (checked.field == EditField::Rule)
            (rule.kind == DayRuleKind::MakeUpWorkday ? cbbWeekday : cbbSchedule)->setFocus();
        return;
    }
    DayRuleEditing editing(m_lists, Actor::LocalWindow(), m_reporter);
    // An add keeps the dialog open and clears only the name, so the dates and kind stay ready for
    // the next rule.
    if (m_mode == EditMode::Add) {
        const EditOutcome added = editing.AddRule(rule);
        if (!added.message.isEmpty())
            lblMsg->setText(added.message);
        if (added.ok)
            CleanContent();
        return;
    }
    // A modify shows its outcome in a box because a successful modify closes the dialog.
    const EditOutcome modified = editing.ModifyRule(rule);
    if (!modified.message.isEmpty())
        ShowInfoBox(modified.message);
    if (modified.ok)
        close();
}

// Dates that are not valid leave the date edits as they were. A weekday not found among 1 to 7
// leaves the weekday choice unchanged.
void TfrmEditDayRule::InitData(const DayRule& rule) {
    m_ruleId = rule.id;
    edtRuleName->setText(rule.name);
    cbbRuleKind->setCurrentIndex(cbbRuleKind->findData(static_cast<int>(rule.kind)));
    if (rule.begin.isValid())
        deBeginDate->setDate(rule.begin);
    if (rule.end.isValid())
        deEndDate->setDate(rule.end);
    if (const int day = cbbWeekday->findData(rule.weekday); day >= 0)
        cbbWeekday->setCurrentIndex(day);
    // The schedule is shown first, then its text is blanked for a make-up rule, whose schedule row
    // is hidden.
    ShowSchedule(cbbSchedule, rule.schedule);
    if (rule.kind == DayRuleKind::MakeUpWorkday)
        cbbSchedule->setEditText(QString());
    // setCurrentIndex emits nothing when the kind's index is already current, so the rows are
    // matched to the kind explicitly.
    showKindInput();
}

void TfrmEditDayRule::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Refilling on every show picks up schedules added since the dialog was last open.
    FillScheduleChoices(cbbSchedule, m_lists, false);
    edtRuleName->setFocus();
}

void TfrmEditDayRule::keyPressEvent(QKeyEvent* event) {
    // Keys a control leaves unused come here, so Esc closes from any control.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
