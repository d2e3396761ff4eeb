#include "ui/NextPlanPanel.h"

#include "core/model/StoredText.h"
#include "core/playback/Player.h"
#include "core/schedule/NextPlan.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace {

QLabel* panelLabel(const char* name, int pixelSize, bool bold) {
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->setTextFormat(Qt::PlainText);
    // No wrap: a line break would split a word or a bracketed kind. The width is made to fit
    // instead (see fit), so the label asks for none.
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

// head + name + tail in `width` pixels of the label's font, the name cut short ("…") when the
// whole does not fit; never fewer than two characters of the name.
QString fitted(const QLabel* label, const QString& head, const QString& name, const QString& tail,
               int width) {
    const QFontMetrics fm = label->fontMetrics();
    const QString whole = head + name + tail;
    if (fm.horizontalAdvance(whole) <= width)
        return whole;
    const int minimum = fm.horizontalAdvance(name.left(2) + QChar(0x2026));
    const int room = qMax(minimum, width - fm.horizontalAdvance(head + tail));
    return head + fm.elidedText(name, Qt::ElideRight, room) + tail;
}

constexpr int kColumnSpacing = 24;

} // namespace

NextPlanPanel::NextPlanPanel(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
                             QWidget* parent)
    : QGroupBox(QStringLiteral("下一个计划"), parent),
      m_next(new NextPlan(lists, clock, std::move(length), this)), tmrNextPlan(new QTimer(this)),
      lblNextPlan(panelLabel("lblNextPlan", 17, true)),
      lblNextCountDown(panelLabel("lblNextCountDown", 17, true)),
      lblHoliday(panelLabel("lblHoliday", 15, false)), m_grid(new QGridLayout(this)) {
    setObjectName(QStringLiteral("gbNextPlan"));
    m_grid->setContentsMargins(10, 4, 10, 4);
    m_grid->setHorizontalSpacing(kColumnSpacing);
    m_grid->setVerticalSpacing(2);
    m_grid->addWidget(lblNextPlan, 0, 0);
    m_grid->addWidget(lblNextCountDown, 0, 1);
    m_grid->addWidget(lblHoliday, 0, 2);
    lblNextCountDown->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    lblHoliday->setStyleSheet(QStringLiteral("color: #a04000;"));

    tmrNextPlan->setObjectName(QStringLiteral("tmrNextPlan"));
    tmrNextPlan->setInterval(1000);
    connect(tmrNextPlan, &QTimer::timeout, m_next, &NextPlan::Update);
    connect(m_next, &NextPlan::changed, this, &NextPlanPanel::refresh);
    tmrNextPlan->start();
    m_next->Update();
    refresh();
}

void NextPlanPanel::setHold(const QDateTime& until, const QString& status) {
    m_holdStatus = until.isValid() ? status : QString();
    m_next->setHoldUntil(until); // refreshed through changed()
}

void NextPlanPanel::refresh() {
    const DayKind& day = m_next->dayKind();
    lblHoliday->setVisible(day.holiday || day.hasRule());
    if (day.holiday) {
        m_holidayHead = QStringLiteral("今天是节假日“");
        m_holidayName = m_next->holidayName();
        m_holidayTail = QStringLiteral("”：每天/每周/每月计划今日不播放");
        if (day.hasRule())
            m_holidayTail += QStringLiteral("；") + DayRuleText(day);
    } else {
        // A day rule alone: the rule's text may be cut short.
        m_holidayHead = QStringLiteral("今天");
        m_holidayName = DayRuleText(day);
        m_holidayTail.clear();
    }
    if (!m_next->hasNext()) {
        m_nextHead = QStringLiteral("今天没有待播放的计划");
        m_nextName.clear();
        m_nextTail.clear();
        lblNextCountDown->clear();
        lblNextCountDown->hide();
    } else {
        const PreviewRow& row = m_next->next();
        m_nextHead = SecondText(row.predictedStart) + QLatin1String("  ");
        m_nextName = row.plan.name;
        m_nextTail = QStringLiteral("  【") + KindText(row.plan.kind) + QStringLiteral("】");
        if (row.marks & kMarkDelayed) {
            // Held behind a plan paused or stopped by the buttons: say so.
            const bool held = m_next->heldBack() && !m_holdStatus.isEmpty();
            m_nextTail += held ? QStringLiteral(" (推迟%1，等待%2的计划)")
                                     .arg(DelayText(row.delaySeconds), m_holdStatus)
                               : QStringLiteral(" (推迟%1)").arg(DelayText(row.delaySeconds));
        }
        lblNextCountDown->setText(QStringLiteral("还有 ") +
                                  Player::MillisecondToHHMMSS(m_next->secondsToGo() * 1000LL));
        lblNextCountDown->show();
    }
    fit();
}

void NextPlanPanel::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    fit();
}

void NextPlanPanel::fit() {
    const QMargins margins = m_grid->contentsMargins();
    const int width = contentsRect().width() - margins.left() - margins.right();
    const bool holiday = !lblHoliday->isHidden();
    const int countDown =
        lblNextCountDown->isHidden()
            ? 0
            : lblNextCountDown->fontMetrics().horizontalAdvance(lblNextCountDown->text()) +
                  kColumnSpacing;
    lblNextCountDown->setFixedWidth(
        lblNextCountDown->fontMetrics().horizontalAdvance(lblNextCountDown->text()) + 2);
    const int nextWhole =
        lblNextPlan->fontMetrics().horizontalAdvance(m_nextHead + m_nextName + m_nextTail) + 2;
    const int holidayWhole = holiday ? lblHoliday->fontMetrics().horizontalAdvance(
                                           m_holidayHead + m_holidayName + m_holidayTail) +
                                           2
                                     : 0;
    const bool ownRow = holiday && nextWhole + countDown + kColumnSpacing + holidayWhole > width;
    if (ownRow != m_holidayOwnRow) {
        m_holidayOwnRow = ownRow;
        m_grid->removeWidget(lblHoliday);
        if (ownRow)
            m_grid->addWidget(lblHoliday, 1, 0, 1, 2);
        else
            m_grid->addWidget(lblHoliday, 0, 2);
    }
    // The next-plan line gets what the count-down (and a holiday on the same row) leave.
    const int nextRoom =
        width - countDown - (holiday && !ownRow ? holidayWhole + kColumnSpacing : 0);
    lblNextPlan->setText(fitted(lblNextPlan, m_nextHead, m_nextName, m_nextTail, nextRoom - 2));
    if (holiday)
        lblHoliday->setText(
            fitted(lblHoliday, m_holidayHead, m_holidayName, m_holidayTail, width - 2));
    // On one row the two texts share the width in proportion to their lengths, so each gets at
    // least its own length whenever the row holds both.
    const bool shared = holiday && !ownRow;
    m_grid->setColumnStretch(0, shared ? nextWhole : 1);
    m_grid->setColumnStretch(2, shared ? holidayWhole : 0);
}
