/*
 * Shows a dialog listing the players of a central schedule, refreshed every five seconds while
 * visible or by the refresh button. Each refresh runs the reader on a detached thread and posts
 * the result back through the application object, where showPlayers() replaces the rows and the
 * status line. m_reading keeps at most one read in flight: refresh() sets it and only
 * showPlayers() clears it.
 */
#include "ui/CampusView.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <thread>

namespace {

constexpr int kRefreshMs = 5000;

} // namespace

CampusView::CampusView(Reader read, QWidget* parent) : QDialog(parent), m_read(std::move(read)) {
    setObjectName(QStringLiteral("frmCampus"));
    setWindowTitle(QStringLiteral("校园"));
    resize(960, 420);
    auto* layout = new QVBoxLayout(this);
    vstCampus = new QTreeWidget(this);
    vstCampus->setObjectName(QStringLiteral("vstCampus"));
    vstCampus->setRootIsDecorated(false);
    vstCampus->setHeaderLabels(CampusHeaders());
    vstCampus->setAlternatingRowColors(true);
    vstCampus->header()->setStretchLastSection(true);
    layout->addWidget(vstCampus, 1);
    auto* bottom = new QHBoxLayout;
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    bottom->addWidget(lblState, 1);
    auto* again = new QPushButton(QStringLiteral("刷新"), this);
    again->setObjectName(QStringLiteral("btnRefresh"));
    connect(again, &QPushButton::clicked, this, &CampusView::refresh);
    bottom->addWidget(again);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    m_every = new QTimer(this);
    // The timer keeps running while the dialog is hidden but skips reading then.
    connect(m_every, &QTimer::timeout, this, [this] {
        if (isVisible())
            refresh();
    });
    m_every->start(kRefreshMs);
    lblState->setText(QStringLiteral("正在读取中心服务器…"));
    // The first read starts at once, behind the reading-in-progress text.
    refresh();
}

void CampusView::refresh() {
    // A read already in flight makes this do nothing, so the button and the timer cannot stack
    // threads.
    if (m_reading)
        return;
    m_reading = true;
    // The answer comes back through the application object, which outlives this dialog.
    std::thread([read = m_read, view = QPointer<CampusView>(this),
                 app = QPointer<QCoreApplication>(QCoreApplication::instance())] {
        QList<CampusPlayer> players;
        QString error;
        // A failed read without error text gets a generic unknown-error text, since showPlayers()
        // tells failure by the error alone.
        if (!read(&players, &error) && error.isEmpty())
            error = QStringLiteral("未知错误");
        // Without an application the result is dropped.
        if (!app)
            return;
        // Queued on the application object, the lambda runs on its thread, where the view pointer
        // is checked before use.
        QMetaObject::invokeMethod(
            app,
            [view, players, error] {
                if (view)
                    view->showPlayers(players, error);
            },
            Qt::QueuedConnection);
    }).detach();
}

void CampusView::showPlayers(const QList<CampusPlayer>& players, const QString& error) {
    // Cleared on every answer, error or not, so the next refresh can start.
    m_reading = false;
    const QString at = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
    if (!error.isEmpty()) {
        // The last list stays: it is what was known.
        lblState->setText(QStringLiteral("%1 无法读取中心服务器: %2").arg(at, error));
        return;
    }
    // Only a successful read replaces the rows.
    vstCampus->clear();
    int silent = 0;
    for (const CampusPlayer& p : players) {
        const QStringList cells = CampusCells(p);
        auto* item = new QTreeWidgetItem(vstCampus, cells);
        for (int c = 0; c < cells.size(); ++c) // a long problem text is cut off in its column
            item->setToolTip(c, cells[c]);
        // Silent players are counted and their whole row is drawn in red.
        if (IsSilent(p)) {
            ++silent;
            for (int c = 0; c < vstCampus->columnCount(); ++c)
                item->setForeground(c, QColor(0xC0, 0x00, 0x00));
        }
    }
    // The last column is left to stretch, as the header was set up.
    for (int c = 0; c + 1 < vstCampus->columnCount(); ++c)
        vstCampus->resizeColumnToContents(c);
    lblState->setText(QStringLiteral("%1 更新：播放端 %2 个，失联 %3 个")
                          .arg(at)
                          .arg(players.size())
                          .arg(silent));
}
