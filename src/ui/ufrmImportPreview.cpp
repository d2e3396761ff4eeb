/*
 * Shows the rows an import proposes in a table, one row per entry, each with a combo that chooses
 * what the row is imported as. A change of choice goes through kindChosen: it sets the row's kind,
 * checks again against the stored entries whether the row already exists, redraws the row with
 * fillRow, and recounts with showCounts. OK is enabled only while at least one row would be added.
 * The rows held in m_rows are the ones the dialog edits.
 */
#include "ui/ufrmImportPreview.h"

#include "core/model/StoredText.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A row with matchDates set counts as a calendar entry: it is offered holiday, make-up workday or
// skip, and with no arrangement text it shows its source.
bool fromCalendar(const ImportRow& row) {
    return row.matchDates;
}

} // namespace

TfrmImportPreview::TfrmImportPreview(const ImportProposal& proposal, const QString& fileName,
                                     QWidget* parent)
    : QDialog(parent), m_rows(proposal.rows), m_stored(proposal.stored) {
    setObjectName(QStringLiteral("frmImportPreview"));
    setWindowTitle(QStringLiteral("导入预览 - %1").arg(QDir::toNativeSeparators(fileName)));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);

    auto* layout = new QVBoxLayout(this);
    lblCounts = new QLabel(this);
    lblCounts->setObjectName(QStringLiteral("lblCounts"));
    lblCounts->setWordWrap(true);
    layout->addWidget(lblCounts);

    // kColState is the last column, so the seven header labels must follow the order of the column
    // constants.
    tblRows = new QTableWidget(static_cast<int>(m_rows.size()), kColState + 1, this);
    tblRows->setObjectName(QStringLiteral("tblRows"));
    tblRows->setHorizontalHeaderLabels({QStringLiteral("导入为"), QStringLiteral("名称"),
                                        QStringLiteral("开始日期"), QStringLiteral("结束日期"),
                                        QStringLiteral("按周几上课"), QStringLiteral("说明"),
                                        QStringLiteral("状态")});
    tblRows->verticalHeader()->setVisible(false);
    tblRows->setSelectionMode(QAbstractItemView::NoSelection);
    tblRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRows->setWordWrap(false);
    layout->addWidget(tblRows, 1);

    for (int i = 0; i < m_rows.size(); ++i) {
        const ImportRow& row = m_rows.at(i);
        QList<ImportKind> choices;
        if (fromCalendar(row))
            choices = {ImportKind::Holiday, ImportKind::MakeUpWorkday, ImportKind::Skip};
        else
            choices = {row.kind, ImportKind::Skip};
        // m_choices[i] lists row i's options in combo order, so kindChosen can turn a combo index
        // back into a kind.
        m_choices << choices;
        auto* kind = new QComboBox(tblRows);
        kind->setObjectName(QStringLiteral("cbKind%1").arg(i));
        for (ImportKind k : choices)
            kind->addItem(ImportKindText(k));
        // If row.kind is not among the choices, indexOf gives -1 and the combo shows no selection.
        kind->setCurrentIndex(static_cast<int>(choices.indexOf(row.kind)));
        // A row already stored cannot be given another kind.
        kind->setEnabled(!row.exists);
        tblRows->setCellWidget(i, kColKind, kind);
        // The connection is made after the first index is set, so building the table never calls
        // kindChosen; i is captured by value, so each combo reports its own row.
        connect(kind, &QComboBox::currentIndexChanged, this,
                [this, i](int index) { kindChosen(i, index); });

        fillRow(i);
    }
    tblRows->resizeColumnsToContents();
    tblRows->horizontalHeader()->setSectionResizeMode(kColNote, QHeaderView::Stretch);

    // Only the initial kinds decide whether the hint is shown; later changes in the table do not
    // add or remove it.
    const bool workdays = std::any_of(m_rows.begin(), m_rows.end(), [](const ImportRow& r) {
        return r.kind == ImportKind::MakeUpWorkday && fromCalendar(r);
    });
    if (workdays) {
        auto* hint =
            new QLabel(QStringLiteral("调休上班默认按文件中离它最近的、在周一至周五的休息日"
                                      "(即它补的那一天) 上课，没有时按周一；可逐行修改。"),
                       this);
        hint->setObjectName(QStringLiteral("lblWeekdayHint"));
        hint->setWordWrap(true);
        layout->addWidget(hint);
    }
    if (!proposal.notes.isEmpty()) {
        auto* notesCaption = new QLabel(QStringLiteral("文件中未导入的内容:"), this);
        layout->addWidget(notesCaption);
        memNotes = new QPlainTextEdit(proposal.notes.join(QLatin1Char('\n')), this);
        memNotes->setObjectName(QStringLiteral("memNotes"));
        memNotes->setReadOnly(true);
        memNotes->setMaximumHeight(90);
        layout->addWidget(memNotes);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // This must come after btnOk is created, because showCounts enables or disables it.
    showCounts();
    // Wide enough for the columns, as tall as the rows need, within the screen.
    int width = tblRows->verticalHeader()->width() + 4;
    for (int c = 0; c <= kColState; ++c)
        width += tblRows->columnWidth(c);
    // Example: columns summing to 700 give 704 + 40 = 744, inside 560..1100; ten rows of 30 give
    // 300 + 200 = 500, inside 320..700. With no rows the product is zero and the height is 320.
    resize(qBound(560, width + 40, 1100),
           qBound(320, tblRows->rowHeight(0) * int(m_rows.size()) + 200, 700));
}

void TfrmImportPreview::fillRow(int i) {
    const ImportRow& row = m_rows.at(i);
    // Creates the cell item on first use and reuses it on later redraws; stored or skipped rows
    // are drawn in the disabled text colour.
    const auto put = [&](int column, const QString& text) {
        QTableWidgetItem* item = tblRows->item(i, column);
        if (!item) {
            item = new QTableWidgetItem;
            tblRows->setItem(i, column, item);
        }
        item->setText(text);
        item->setForeground(row.exists || row.kind == ImportKind::Skip
                                ? palette().brush(QPalette::Disabled, QPalette::Text)
                                : palette().brush(QPalette::Active, QPalette::Text));
    };
    // A plan row shows the plan's own name and no dates.
    const bool plan = row.kind == ImportKind::Plan;
    put(kColName, plan ? row.plan.name : row.name);
    put(kColBegin, plan ? QString() : DateText(row.begin));
    put(kColEnd, plan ? QString() : DateText(row.end));
    // A make-up workday shows no arrangement note, since its weekday has its own column.
    QString note = row.kind == ImportKind::MakeUpWorkday ? QString() : ImportRowArrangement(row);
    if (note.isEmpty() && fromCalendar(row))
        note = row.source;
    put(kColNote, note);
    put(kColState, ImportRowStateText(row));
    // The weekday is chosen only for a make-up working day; other rows leave the cell empty.
    QWidget* weekday = tblRows->cellWidget(i, kColWeekday);
    // Switching away from make-up workday takes the weekday combo out of the cell.
    if (row.kind != ImportKind::MakeUpWorkday) {
        if (weekday)
            tblRows->removeCellWidget(i, kColWeekday);
        put(kColWeekday, QString());
    } else if (!weekday) {
        auto* box = new QComboBox(tblRows);
        box->setObjectName(QStringLiteral("cbWeekday%1").arg(i));
        for (int d = 1; d <= 7; ++d)
            box->addItem(WeekdayText(d));
        // The stored weekday is clamped to 1..7 before it becomes an index: 0 selects index 0 (day
        // 1), and 9 selects index 6 (day 7).
        box->setCurrentIndex(qBound(1, row.weekday, 7) - 1);
        box->setEnabled(!row.exists);
        tblRows->setCellWidget(i, kColWeekday, box);
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, i](int index) { m_rows[i].weekday = index + 1; });
    }
}

void TfrmImportPreview::kindChosen(int i, int index) {
    // Ignores index -1, which the combo reports when it has no selection, and any index beyond the
    // row's choices.
    if (index < 0 || index >= m_choices.at(i).size())
        return;
    m_rows[i].kind = m_choices.at(i).at(index);
    // A new kind can match or miss a stored entry, so the exists flag is worked out again.
    m_rows[i].exists = IsStored(m_rows.at(i), m_stored);
    fillRow(i);
    showCounts();
}

void TfrmImportPreview::showCounts() {
    int add = 0, there = 0, skipped = 0;
    for (const ImportRow& row : m_rows) {
        // Stored rows are counted first: a row that exists counts as already there even if its
        // kind is Skip.
        if (row.exists)
            ++there;
        else if (row.kind == ImportKind::Skip)
            ++skipped;
        else
            ++add;
    }
    lblCounts->setText(QStringLiteral("将添加 %1 条，已存在 %2 条，不导入 %3 条。按【确定】写入，"
                                      "按【取消】不做任何修改。")
                           .arg(add)
                           .arg(there)
                           .arg(skipped));
    // Example: three stored rows and two skipped rows give add = 0, so OK stays disabled.
    btnOk->setEnabled(add > 0);
}
