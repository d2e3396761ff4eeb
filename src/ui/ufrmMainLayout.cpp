// The main window's controls: the left column with clock, player controls and times, and the
// main area with the plan tabs, the playing queue and the run log between two splitters.

#include "core/model/RunLog.h"
#include "platform/MusicLength.h"
#include "ui/GridTreeView.h"
#include "ui/MessagePanel.h"
#include "ui/NextPlanPanel.h"
#include "ui/ScheduleFilter.h"
#include "ui/ufrmMain.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

namespace {

const QStringList kSansFamilies = {QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC"),
                                   QStringLiteral("DejaVu Sans")};
const QStringList kSerifFamilies = {QStringLiteral("Times New Roman"),
                                    QStringLiteral("Nimbus Roman"), QStringLiteral("DejaVu Serif"),
                                    QStringLiteral("Noto Serif CJK SC")};

QFont makeFont(const QStringList& families, int pixelSize, bool bold) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QGroupBox* timeBox(const char* boxName, const QString& caption, QLabel** label,
                   const char* labelName) {
    auto* box = named(new QGroupBox(caption), boxName);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 8, 4, 4);
    *label = named(new QLabel(QStringLiteral("00:00:00")), labelName);
    (*label)->setFont(makeFont(kSerifFamilies, 40, true));
    (*label)->setAlignment(Qt::AlignCenter);
    (*label)->setToolTip(caption);
    layout->addWidget(*label);
    return box;
}

QPushButton* playerButton(const char* name, int tag, const QString& icon, const QString& tip) {
    auto* b = named(new QPushButton, name);
    b->setProperty("tag", tag);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(28, 28));
    b->setMinimumHeight(40);
    b->setToolTip(tip);
    b->setEnabled(false);
    return b;
}

QSlider* volumeBar(const char* name, const QString& tip) {
    auto* s = named(new QSlider(Qt::Horizontal), name);
    s->setRange(0, 255);
    s->setPageStep(16);
    s->setToolTip(tip);
    return s;
}

// Shrinks the tab captions' font from the design size towards a readable minimum until every
// tab shows without scroll arrows, so that no list hides behind them on a small screen.
class TabFontFitter : public QObject {
public:
    TabFontFitter(QTabWidget* tabs, int designPixels, int minPixels)
        : QObject(tabs), m_tabs(tabs), m_design(designPixels), m_min(minPixels) {
        tabs->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_tabs && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    void fit() {
        QTabBar* bar = m_tabs->tabBar();
        QFont font = bar->font();
        for (int pixels = m_design; pixels >= m_min; --pixels) {
            font.setPixelSize(pixels);
            bar->setFont(font);
            if (bar->sizeHint().width() <= m_tabs->width())
                break;
        }
    }

    QTabWidget* m_tabs;
    int m_design;
    int m_min;
};

// Shares the main area's height between the plans, the playing queue and the run log (about
// 45 : 20 : 35), keeping at least five log rows and two queue rows in view, until the operator
// moves a splitter; from then on the splitters keep what the operator chose. On a low screen
// the plans keep three rows: the log gives way first (down to two rows), then the queue (down
// to one).
class MainAreaSplit : public QObject {
public:
    struct Panel {
        QLabel* tip;
        GridTreeView* list;
        QTabWidget* tabs = nullptr; // the plan lists' pages
    };
    MainAreaSplit(QSplitter* outer, QSplitter* inner, Panel plans, Panel queue, Panel log)
        : QObject(outer), m_outer(outer), m_inner(inner), m_plans(plans), m_queue(queue),
          m_log(log) {
        outer->installEventFilter(this);
        for (QSplitter* s : {outer, inner})
            connect(s, &QSplitter::splitterMoved, this, [this] { m_userMoved = true; });
        inner->setStretchFactor(0, 45);
        inner->setStretchFactor(1, 20);
        outer->setStretchFactor(0, 65);
        outer->setStretchFactor(1, 35);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_outer && event->type() == QEvent::Resize && !m_userMoved)
            share();
        return false;
    }

private:
    // Height of a tip label and a list showing `rows` rows, header and scroll bar included.
    static int panelHeight(const Panel& p, int rows) {
        const int frame = 2 * p.list->frameWidth();
        return p.tip->sizeHint().height() + p.tip->parentWidget()->layout()->spacing() +
               GridTreeView::kRowHeight * (rows + 1) +
               p.list->horizontalScrollBar()->sizeHint().height() + frame;
    }

    // The plans' panel showing `rows` rows: what it takes besides the rows is measured on the
    // list of the current tab once laid out (tab bar, page frame, header), with room for a
    // horizontal scroll bar.
    int plansHeight(int rows) const {
        QWidget* panel = m_plans.tip->parentWidget();
        const auto* list = m_plans.tabs->currentWidget()
                               ? m_plans.tabs->currentWidget()->findChild<GridTreeView*>()
                               : nullptr;
        if (!list || list->viewport()->height() <= 0 || panel->height() <= 0)
            return panelHeight(m_plans, rows) + m_plans.tabs->tabBar()->sizeHint().height();
        const QScrollBar* bar = list->horizontalScrollBar();
        return panel->height() - list->viewport()->height() +
               (bar->isVisible() ? 0 : bar->sizeHint().height()) + GridTreeView::kRowHeight * rows;
    }

    static int handleHeight(QSplitter* splitter) {
        return qMax(splitter->handleWidth(), splitter->handle(1)->sizeHint().height());
    }

    void share() {
        // The splitters' frames and handles (as the style draws them) are theirs: the panels
        // share what is left.
        const int innerFrame = m_inner->height() - m_inner->contentsRect().height();
        const int innerHandle = handleHeight(m_inner);
        const int total =
            m_outer->contentsRect().height() - handleHeight(m_outer) - innerHandle - innerFrame;
        if (total <= 0)
            return;
        int log = qMax(total * 35 / 100, panelHeight(m_log, 5));
        int queue = qMax(total * 20 / 100, panelHeight(m_queue, 2));
        int missing = plansHeight(3) - (total - log - queue);
        for (auto [height, least] :
             {std::pair{&log, panelHeight(m_log, 2)}, std::pair{&queue, panelHeight(m_queue, 1)}}) {
            const int give = qBound(0, missing, *height - least);
            *height -= give;
            missing -= give;
        }
        const int plans = qMax(total - log - queue, 0);
        // The outer split first: resizing the inner one shares it out anew.
        m_outer->setSizes({plans + queue + innerHandle + innerFrame, log});
        m_inner->setSizes({plans, queue});
    }

    QSplitter* m_outer;
    QSplitter* m_inner;
    Panel m_plans;
    Panel m_queue;
    Panel m_log;
    bool m_userMoved = false;
};

} // namespace

void TfrmMain::buildLayout() {
    setObjectName(QStringLiteral("frmMain"));
    setFont(makeFont(kSansFamilies, 16, false));
    resize(1152, 715);

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(5, 0, 5, 5);
    row->setSpacing(6);
    row->addWidget(buildSide());
    row->addWidget(buildMain(), 1);
    setCentralWidget(central);
    buildTimers();
}

QWidget* TfrmMain::buildSide() {
    grpSide = named(new QGroupBox, "grpSide");
    grpSide->setFixedWidth(219);
    auto* col = new QVBoxLayout(grpSide);
    col->setContentsMargins(6, 6, 6, 0);
    col->setSpacing(0);

    gbTime = named(new QGroupBox(QStringLiteral("当前时间")), "gbTime");
    gbTime->setFixedHeight(104);
    auto* timeLayout = new QVBoxLayout(gbTime);
    timeLayout->setContentsMargins(2, 6, 2, 2);
    pnlTime = named(new QLabel(QStringLiteral("当前时间")), "pnlTime");
    pnlTime->setFont(makeFont(kSerifFamilies, 25, true));
    pnlTime->setAlignment(Qt::AlignCenter);
    timeLayout->addWidget(pnlTime);
    col->addWidget(gbTime);
    col->addSpacing(24);

    gbPlay = named(new QGroupBox(QStringLiteral("播放控制")), "gbPlay");
    gbPlay->setFixedHeight(186);
    auto* playLayout = new QVBoxLayout(gbPlay);
    playLayout->setContentsMargins(6, 10, 6, 6);
    auto* grdpnlPlayControl = named(new QWidget, "grdpnlPlayControl");
    auto* buttons = new QGridLayout(grdpnlPlayControl);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnPlay =
        playerButton("btnPlay", 1, QStringLiteral(":/main/icons/play.svg"), QStringLiteral("播放"));
    btnPause = playerButton("btnPause", 2, QStringLiteral(":/main/icons/pause.svg"),
                            QStringLiteral("暂停"));
    btnStop =
        playerButton("btnStop", 3, QStringLiteral(":/main/icons/stop.svg"), QStringLiteral("停止"));
    buttons->addWidget(btnPlay, 0, 0);
    buttons->addWidget(btnPause, 0, 1);
    buttons->addWidget(btnStop, 0, 2);
    playLayout->addWidget(grdpnlPlayControl);

    auto* grdpnlVolume = named(new QWidget, "grdpnlVolume");
    auto* volume = new QGridLayout(grdpnlVolume);
    volume->setContentsMargins(0, 4, 0, 0);
    volume->setColumnMinimumWidth(0, 50);
    volume->setColumnStretch(1, 1);
    trckbrLeft = volumeBar("trckbrLeft", QStringLiteral("调整左声道"));
    trckbrRight = volumeBar("trckbrRight", QStringLiteral("调整右声道"));
    volume->addWidget(named(new QLabel(QStringLiteral("左声道")), "lblLeft"), 0, 0);
    volume->addWidget(trckbrLeft, 0, 1);
    volume->addWidget(named(new QLabel(QStringLiteral("右声道")), "lblRight"), 1, 0);
    volume->addWidget(trckbrRight, 1, 1);
    playLayout->addWidget(grdpnlVolume);
    col->addWidget(gbPlay);

    // Shown while the pause or stop button holds the queue: why the next plan waits.
    col->addSpacing(12);
    lblHoldNote = named(new QLabel, "lblHoldNote");
    lblHoldNote->setTextFormat(Qt::PlainText);
    lblHoldNote->setWordWrap(true); // Chinese text, between characters; the time stays whole
    lblHoldNote->setFont(makeFont(kSansFamilies, 15, true));
    lblHoldNote->setStyleSheet(QStringLiteral("color: #a04000;"));
    lblHoldNote->hide();
    col->addWidget(lblHoldNote);
    col->addSpacing(12);
    col->addWidget(timeBox("gbRemainingPlan", QStringLiteral("当前计划－结束时间"),
                           &lblRemainingPlan, "lblRemainingPlan"));
    col->addSpacing(12);
    col->addWidget(
        timeBox("gbAllTime", QStringLiteral("当前音乐－持续时间"), &lblAllTime, "lblAllTime"));
    col->addSpacing(12);
    col->addWidget(timeBox("gbRemainingTime", QStringLiteral("当前音乐－剩余时间"),
                           &lblRemainingTime, "lblRemainingTime"));
    col->addStretch(1);

    btnSetting = named(new QPushButton(QStringLiteral("系统设置")), "btnSetting");
    btnSetting->setIcon(QIcon(QStringLiteral(":/main/icons/setting.svg")));
    btnSetting->setIconSize(QSize(22, 22));
    btnSetting->setFixedHeight(42);
    col->addWidget(btnSetting);
    col->addSpacing(6);
    return grpSide;
}

QWidget* TfrmMain::buildMain() {
    grpMain = named(new QGroupBox, "grpMain");
    auto* layout = new QVBoxLayout(grpMain);
    layout->setContentsMargins(0, 0, 0, 0);
    // Beside the clock: the next plan and today's holiday.
    gbNextPlan = new NextPlanPanel(lists(), m_engine.clock(), MusicLengthCache(MusicLengthMs));
    layout->addWidget(gbNextPlan);

    auto tipLabel = [](const char* name, const QString& text) {
        auto* l = named(new QLabel(text), name);
        l->setFont(makeFont(kSansFamilies, 18, true));
        return l;
    };

    auto* pnlPlan = named(new QWidget, "pnlPlan");
    auto* planLayout = new QVBoxLayout(pnlPlan);
    planLayout->setContentsMargins(0, 0, 0, 0);
    lblPlanTip =
        tipLabel("lblPlanTip", QStringLiteral("↓ 播放计划 (编辑: 请在列表框中点击鼠标右键或双击)"));
    // The schedule filter sits at the right end of the tip's line.
    scheduleFilter = new ScheduleFilter(lists(), pnlPlan);
    scheduleFilter->widget()->setFont(makeFont(kSansFamilies, 14, false));
    auto* tipLine = new QHBoxLayout;
    tipLine->addWidget(lblPlanTip, 1);
    tipLine->addWidget(scheduleFilter->widget());
    planLayout->addLayout(tipLine);
    pgcPlan = named(new QTabWidget, "pgcPlan");
    pgcPlan->setFont(makeFont(kSansFamilies, 17, false));
    pgcPlan->setDocumentMode(false);
    struct Tab {
        const char* page;
        const char* list;
        QString caption;
        GridTreeView** view;
    };
    const Tab tabs[] = {
        {"tbshtOnce", "vstOnce", QStringLiteral("【一次性定时播放(不受节假日禁播影响)】"),
         &vstOnce},
        {"tbshtDay", "vstDay", QStringLiteral("【每天定时播放】"), &vstDay},
        {"tbshtWeek", "vstWeek", QStringLiteral("【每周定时播放】"), &vstWeek},
        {"tbshtMonth", "vstMonth", QStringLiteral("【每月定时播放】"), &vstMonth},
        {"tbshtHoliday", "vstHoliday", QStringLiteral("〖节假日禁播〗"), &vstHoliday},
        {"tbshtRule", "vstRules", QStringLiteral("〖调休与特殊作息〗"), &vstRules},
    };
    for (const Tab& t : tabs) {
        auto* page = named(new QWidget, t.page);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        *t.view = named(new GridTreeView, t.list);
        pageLayout->addWidget(*t.view);
        pgcPlan->addTab(page, t.caption);
        const std::string_view list(t.list);
        (*t.view)->setElasticColumn(list == "vstHoliday" ? QStringLiteral("节假日名称")
                                    : list == "vstRules" ? QStringLiteral("安排")
                                                         : QStringLiteral("播放内容"));
    }
    // Six captions share the bar: on a 1024 px screen they fit at 11 px.
    new TabFontFitter(pgcPlan, 17, 11);
    planLayout->addWidget(pgcPlan);

    auto* pnlPlay = named(new QWidget, "pnlPlay");
    auto* playLayout = new QVBoxLayout(pnlPlay);
    playLayout->setContentsMargins(0, 0, 0, 0);
    lblPlayTip =
        tipLabel("lblPlayTip", QStringLiteral("↓ 正在执行的计划 (停止: 请在列表框中点击鼠标右键)"));
    playLayout->addWidget(lblPlayTip);
    vstPlaying = named(new GridTreeView, "vstPlaying");
    vstPlaying->setElasticColumn(QStringLiteral("播放内容"));
    playLayout->addWidget(vstPlaying);

    auto* pnlLog = named(new QWidget, "pnlLog");
    auto* logLayout = new QVBoxLayout(pnlLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    lblLogTip = tipLabel("lblLogTip", kLogCaptionToday);
    logLayout->addWidget(lblLogTip);
    vstLog = named(new GridTreeView, "vstLog");
    vstLog->setElasticColumn(QStringLiteral("播放内容"));
    logLayout->addWidget(vstLog);

    // spltr1 sits under the plan panel, spltr2 above the log panel.
    spltr1 = named(new QSplitter(Qt::Vertical), "spltr1");
    spltr1->addWidget(pnlPlan);
    spltr1->addWidget(pnlPlay);
    spltr2 = named(new QSplitter(Qt::Vertical), "spltr2");
    spltr2->addWidget(spltr1);
    spltr2->addWidget(pnlLog);
    for (QSplitter* s : {spltr1, spltr2}) {
        s->setHandleWidth(10);
        s->setChildrenCollapsible(false);
    }
    new MainAreaSplit(spltr2, spltr1, {lblPlanTip, vstOnce, pgcPlan}, {lblPlayTip, vstPlaying},
                      {lblLogTip, vstLog});
    // Problems of the timed paths, above the lists; shown only while there are some.
    // An attached window lists the messages of the engine it shows.
    pnlMessages = new MessagePanel(m_view->messages(), grpMain);
    layout->addWidget(pnlMessages);
    layout->addWidget(spltr2);
    return grpMain;
}

void TfrmMain::buildTimers() {
    auto timer = [this](const char* name, int interval) {
        auto* t = named(new QTimer(this), name);
        t->setInterval(interval);
        return t;
    };
    tmrDateTime = timer("tmrDateTime", 1000);
}
