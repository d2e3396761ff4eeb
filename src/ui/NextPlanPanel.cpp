#include "ui/NextPlanPanel.h"

#include "core/NextPlan.h"
#include "core/Player.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {

QLabel* panelLabel(const char* name, int pixelSize, bool bold) {
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->setWordWrap(true); // a narrow window gives it two lines rather than more width
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

NextPlanPanel::NextPlanPanel(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
                             QWidget* parent)
    : QGroupBox(QStringLiteral("下一个计划"), parent),
      m_next(new NextPlan(lists, clock, std::move(length), this)), tmrNextPlan(new QTimer(this)),
      lblNextPlan(panelLabel("lblNextPlan", 17, true)),
      lblNextCountDown(panelLabel("lblNextCountDown", 17, true)),
      lblHoliday(panelLabel("lblHoliday", 15, false)) {
    setObjectName(QStringLiteral("gbNextPlan"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(24);
    layout->addWidget(lblNextPlan, 2);
    layout->addWidget(lblNextCountDown);
    layout->addWidget(lblHoliday, 3);
    lblHoliday->setStyleSheet(QStringLiteral("color: #a04000;"));

    tmrNextPlan->setObjectName(QStringLiteral("tmrNextPlan"));
    tmrNextPlan->setInterval(1000);
    connect(tmrNextPlan, &QTimer::timeout, m_next, &NextPlan::Update);
    connect(m_next, &NextPlan::changed, this, &NextPlanPanel::refresh);
    tmrNextPlan->start();
    m_next->Update();
    refresh();
}

void NextPlanPanel::refresh() {
    lblHoliday->setVisible(m_next->holiday());
    if (m_next->holiday())
        lblHoliday->setText(QStringLiteral("今天是节假日“%1”：每天/每周/每月计划今日不播放")
                                .arg(m_next->holidayName()));
    if (!m_next->hasNext()) {
        lblNextPlan->setText(QStringLiteral("今天没有待播放的计划"));
        lblNextCountDown->clear();
        lblNextCountDown->hide();
        return;
    }
    const PreviewRow& row = m_next->next();
    QString text = SecondText(row.predictedStart) + QLatin1String("  ") + row.plan.planName +
                   QStringLiteral("  【") + row.plan.planType + QStringLiteral("】");
    if (row.marks & kMarkDelayed)
        text += QStringLiteral(" (推迟%1)").arg(DelayText(row.delaySeconds));
    lblNextPlan->setText(text);
    lblNextCountDown->setText(QStringLiteral("还有 ") +
                              Player::MillisecondToHHMMSS(m_next->secondsToGo() * 1000LL));
    lblNextCountDown->show();
}
