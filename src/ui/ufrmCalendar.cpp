/*
 * Builds the school-calendar dialog, which has a bar for stepping between months, a grid of 6×7
 * date cells under weekday headers, and a colour legend. showMonth turns any date into the first
 * day of its month and calls refresh. refresh fills all 42 cells, starting from the Monday on or
 * before that first day. For each date, fillCell asks DayKindOn what the day is and turns the
 * answer into text, a tooltip, colours and an object name. Cells emit clicked with their date, and
 * openDate passes it on to the holiday or rule opener. The dialog holds references to the plan
 * lists and the clock and refreshes whenever either list finishes an update.
 */
#include "ui/ufrmCalendar.h"

#include "core/Clock.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/CalendarDay.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Rows 1 to kWeeks of the grid get equal stretch. They are the rows the 42 cells land in, because
// cell i goes to row 1 + i / 7.
constexpr int kWeeks = 6;

// Today gets a thick dark border and every other date a thin grey one. The colours are written
// through QColor::name(), which gives the #rrggbb form.
QString cellStyle(const QColor& background, const QColor& text, bool today) {
    return QStringLiteral("CalendarDayCell { background: %1; color: %2; border: %3; "
                          "padding: 3px; }")
        .arg(background.name(), text.name(),
             today ? QStringLiteral("2px solid #1f4e8c") : QStringLiteral("1px solid #c8c8c8"));
}

} // namespace

// Rich text lets fillCell's HTML day number render in bold. The expanding policy lets the equal
// row and column stretches share out the dialog's space.
CalendarDayCell::CalendarDayCell(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setMinimumSize(88, 70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
}

// A click counts only when the left button is released inside the cell, so pressing on a cell and
// dragging out of it opens nothing.
void CalendarDayCell::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_date);
}

TfrmCalendar::TfrmCalendar(const PlanLists& lists, const Clock& clock, Openers open,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      m_lists(lists), m_clock(clock), m_open(std::move(open)) {
    setObjectName(QStringLiteral("frmCalendar"));
    setWindowTitle(QStringLiteral("校历"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnPrevMonth = new QPushButton(QStringLiteral("◀ 上月"), this);
    btnPrevMonth->setObjectName(QStringLiteral("btnPrevMonth"));
    btnThisMonth = new QPushButton(QStringLiteral("本月"), this);
    btnThisMonth->setObjectName(QStringLiteral("btnThisMonth"));
    btnNextMonth = new QPushButton(QStringLiteral("下月 ▶"), this);
    btnNextMonth->setObjectName(QStringLiteral("btnNextMonth"));
    lblMonth = new QLabel(this);
    lblMonth->setObjectName(QStringLiteral("lblMonth"));
    QFont monthFont = lblMonth->font();
    monthFont.setPixelSize(18);
    monthFont.setBold(true);
    lblMonth->setFont(monthFont);
    lblMonth->setAlignment(Qt::AlignCenter);
    bar->addWidget(btnPrevMonth);
    bar->addWidget(btnThisMonth);
    bar->addWidget(lblMonth, 1);
    bar->addWidget(btnNextMonth);
    layout->addLayout(bar);

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    // Header d goes to column d - 1, so with d running from 1 to 7 the first column is the week's
    // first day and matches the Monday-first grid.
    for (int d = 1; d <= 7; ++d) {
        auto* head = new QLabel(WeekdayText(d), this);
        head->setAlignment(Qt::AlignCenter);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        grid->addWidget(head, 0, d - 1);
    }
    // Cell i is placed at row 1 + i / 7, column i % 7. For example, i = 9 lands in row 2, column
    // 2, one row below the headers.
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i) {
        auto* cell = new CalendarDayCell(this);
        grid->addWidget(cell, 1 + i / 7, i % 7);
        connect(cell, &CalendarDayCell::clicked, this, &TfrmCalendar::openDate);
        m_cells[i] = cell;
    }
    for (int c = 0; c < 7; ++c)
        grid->setColumnStretch(c, 1);
    for (int r = 1; r <= kWeeks; ++r)
        grid->setRowStretch(r, 1);
    layout->addLayout(grid, 1);

    auto* legend = new QHBoxLayout;
    legend->addWidget(new QLabel(QStringLiteral("图例："), this));
    // Each legend label is painted with the same KindColour the cells use, so the legend and the
    // grid always agree.
    const std::pair<CellKind, QString> keys[] = {
        {CellKind::Regular, RegularScheduleText()},
        {CellKind::Holiday, QStringLiteral("节假日")},
        {CellKind::MakeUp, DayRuleKindText(DayRuleKind::MakeUpWorkday)},
        {CellKind::Special, DayRuleKindText(DayRuleKind::SpecialSchedule)}};
    for (const auto& [kind, text] : keys) {
        auto* key = new QLabel(text, this);
        key->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #c8c8c8; "
                                          "padding: 2px 8px;")
                               .arg(KindColour(kind).name()));
        legend->addWidget(key);
    }
    legend->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("点击节假日或调休、特殊作息的日期可修改"), this);
    hint->setObjectName(QStringLiteral("lblCalendarHint"));
    legend->addWidget(hint);
    layout->addLayout(legend);

    // m_month is always a first day, so addMonths(±1) lands on the first of the next or previous
    // month without any clamping of the day.
    connect(btnPrevMonth, &QPushButton::clicked, this,
            [this] { showMonth(m_month.addMonths(-1)); });
    connect(btnNextMonth, &QPushButton::clicked, this, [this] { showMonth(m_month.addMonths(1)); });
    connect(btnThisMonth, &QPushButton::clicked, this, [this] { showMonth(m_clock.now().date()); });
    // Refreshing after either list updates keeps the cells in step with holiday and rule edits
    // made while the dialog is open.
    for (const TVirtualTreeAdapter* list :
         {static_cast<const TVirtualTreeAdapter*>(&m_lists.holiday),
          static_cast<const TVirtualTreeAdapter*>(&m_lists.rules)})
        connect(list, &TVirtualTreeAdapter::updateFinished, this, &TfrmCalendar::refresh);
    resize(820, 600);
    // This comes last because refresh writes to lblMonth and every cell, which must all exist by
    // now.
    showMonth(m_clock.now().date());
}

// For example, 2024-03-17 gives 2024-03-01. refresh relies on m_month being a first day.
void TfrmCalendar::showMonth(const QDate& anyDay) {
    m_month = QDate(anyDay.year(), anyDay.month(), 1);
    refresh();
}

// A linear search over the 42 cells. It returns nullptr for any date outside the six weeks shown,
// including days of the month next to the current one that fall outside them.
CalendarDayCell* TfrmCalendar::cellOf(const QDate& date) const {
    for (CalendarDayCell* cell : m_cells)
        if (cell->date() == date)
            return cell;
    return nullptr;
}

// KindOf converts CalendarCellKind to CellKind through its integer value, so the values named here
// must be equal in both enums.
static_assert(int(TfrmCalendar::CellKind::Special) == int(CalendarCellKind::Special) &&
              int(TfrmCalendar::CellKind::MakeUp) == int(CalendarCellKind::MakeUp) &&
              int(TfrmCalendar::CellKind::Holiday) == int(CalendarCellKind::Holiday));

TfrmCalendar::CellKind TfrmCalendar::KindOf(const DayKind& day) {
    return static_cast<CellKind>(CalendarKindOf(day));
}

QStringList TfrmCalendar::KindLines(const DayKind& day) {
    return CalendarKindLines(day);
}

// Regular, and anything that does not match a case, falls through to white.
QColor TfrmCalendar::KindColour(CellKind kind) {
    switch (kind) {
    case CellKind::Holiday:
        return QColor(0xf6, 0xc6, 0xc6);
    case CellKind::MakeUp:
        return QColor(0xfc, 0xdf, 0xa8);
    case CellKind::Special:
        return QColor(0xc4, 0xdc, 0xf7);
    case CellKind::Regular:
        break;
    }
    return QColor(Qt::white);
}

void TfrmCalendar::refresh() {
    lblMonth->setText(QStringLiteral("%1年%2月").arg(m_month.year()).arg(m_month.month()));
    // The grid starts on the Monday of the week of the first day.
    const QDate first = m_month.addDays(1 - m_month.dayOfWeek());
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i)
        fillCell(m_cells[i], first.addDays(i));
}

// The object name has the form day + yyyyMMdd and the kind goes into a dynamic property, so a cell
// can be found and checked by its date.
void TfrmCalendar::fillCell(CalendarDayCell* cell, const QDate& date) {
    const DayKind day = DayKindOn(m_lists, date);
    const CellKind kind = KindOf(day);
    const bool inMonth = date.month() == m_month.month();
    cell->setDate(date);
    cell->setObjectName(QStringLiteral("day") + date.toString(QStringLiteral("yyyyMMdd")));
    cell->setProperty("kind", static_cast<int>(kind));
    QStringList lines = KindLines(day);
    // Each line is escaped before the lines are joined with <br>, because the cell renders rich
    // text and a name containing < or & would otherwise be read as markup.
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    cell->setText(QStringLiteral("<b style='font-size:15px'>%1</b><br>%2")
                      .arg(date.day())
                      .arg(lines.join(QStringLiteral("<br>"))));
    cell->setToolTip(DateText(date) + QStringLiteral(" ") + WeekdayText(date.dayOfWeek()) +
                     QStringLiteral("\n") + DayKindText(day));
    QColor background = KindColour(kind);
    QColor text = QColor(0x20, 0x20, 0x20);
    // Dates from the months on either side stay in their kind colour but are lightened slightly
    // and shown in grey text.
    if (!inMonth) {
        background = background.lighter(104);
        text = QColor(0x9a, 0x9a, 0x9a);
    }
    cell->setStyleSheet(cellStyle(background, text, date == m_clock.now().date()));
}

// The holiday wins over any rule on the same date, and a make-up rule wins over a special one. If
// the matching opener is empty, the click does nothing.
void TfrmCalendar::openDate(const QDate& date) {
    const DayKind day = DayKindOn(m_lists, date);
    if (day.holiday) {
        if (m_open.holiday)
            m_open.holiday(day.holiday->id);
    } else if (const std::optional<DayRule>& rule = day.makeUp ? day.makeUp : day.special) {
        if (m_open.rule)
            m_open.rule(rule->id);
    }
}
