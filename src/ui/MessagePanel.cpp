/*
 * Shows the MessageCenter's messages in a framed panel: a heading, two dismiss buttons and a
 * four-column tree. reload rebuilds every row from the center each time the center emits changed.
 * The panel keeps no state of its own beyond each row's message id, stored under kIdRole. The
 * dismiss buttons and double clicks act on the center through those ids and never edit the list
 * directly. An event filter on the parent widget reruns fitRows on each resize, which caps the
 * list's height.
 */
#include "ui/MessagePanel.h"

#include "core/messages/MessageCenter.h"
#include "ui/MessageText.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Each row's message id sits in column 0 under this role; dismissSelected and the double-click
// handler read it back.
constexpr int kIdRole = Qt::UserRole;
constexpr int kDetailsLineChars = 120;

} // namespace

MessagePanel::MessagePanel(MessageCenter& center, QWidget* parent)
    : QFrame(parent), m_center(center) {
    setObjectName(QStringLiteral("pnlMessages"));
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum); // spare height goes to the lists
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    lblMessages = new QLabel(
        QStringLiteral("⚠ 定时任务中出现的问题 (后续计划照常播放; 双击查看全文, 处理后请清除)"));
    lblMessages->setObjectName(QStringLiteral("lblMessages"));
    lblMessages->setTextFormat(Qt::PlainText);
    lblMessages->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    btnDismissMessage = new QPushButton(QStringLiteral("清除所选"));
    btnDismissMessage->setObjectName(QStringLiteral("btnDismissMessage"));
    btnDismissAllMessages = new QPushButton(QStringLiteral("全部清除"));
    btnDismissAllMessages->setObjectName(QStringLiteral("btnDismissAllMessages"));
    top->addWidget(lblMessages, 1);
    top->addWidget(btnDismissMessage);
    top->addWidget(btnDismissAllMessages);
    layout->addLayout(top);

    lstMessages = new QTreeWidget;
    lstMessages->setObjectName(QStringLiteral("lstMessages"));
    lstMessages->setColumnCount(4);
    lstMessages->setHeaderLabels({QStringLiteral("首次时间"), QStringLiteral("最近时间"),
                                  QStringLiteral("次数"), QStringLiteral("内容")});
    lstMessages->setRootIsDecorated(false);
    lstMessages->setUniformRowHeights(true);
    lstMessages->setWordWrap(false);
    lstMessages->setTextElideMode(Qt::ElideRight);
    lstMessages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstMessages->header()->setStretchLastSection(true);
    layout->addWidget(lstMessages);
    // fitRows needs lstMessages to exist, because it reads the list's font metrics. Without a
    // parent it sees an area of 0, and the list gets one row.
    fitRows();
    if (parent)
        parent->installEventFilter(this);

    connect(btnDismissMessage, &QPushButton::clicked, this, &MessagePanel::dismissSelected);
    // Clear-all goes straight to the center with no confirmation; the list then empties through
    // changed and reload.
    connect(btnDismissAllMessages, &QPushButton::clicked, &m_center, &MessageCenter::dismissAll);
    connect(lstMessages, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { showDetails(item->data(0, kIdRole).toULongLong()); });
    connect(&m_center, &MessageCenter::changed, this, &MessagePanel::reload);
    // Only a message that is not flagged as repeated makes the desktop alert for the window.
    connect(&m_center, &MessageCenter::messageAdded, this, [this](quint64, bool repeated) {
        if (!repeated)
            QApplication::alert(window());
    });
    // The first fill shows any messages that already exist, or hides the panel when there are
    // none, before any change signal arrives.
    reload();
}

bool MessagePanel::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the parent matter here; every event is still passed on and none is consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitRows();
    return QFrame::eventFilter(watched, event);
}

void MessagePanel::fitRows() {
    // The header and up to four rows (more scroll), in about an eighth of the area it sits in:
    // the plan lists stay the main part of the window, also on a low screen.
    const int row = lstMessages->fontMetrics().height() + 6;
    const int area = parentWidget() ? parentWidget()->height() : 0;
    // Integer division. Example: a 14-pixel font gives row = 20. A parent 800 high gives 800/8/20
    // − 1 = 4 rows; a parent 400 high gives 1 row; a parent 0 high gives −1, which is clamped to
    // 1.
    const int rows = qBound(1, area / 8 / row - 1, kMaxRows);
    // The extra row is for the header, and the 4 pixels cover the frame. With 4 rows of 20 pixels
    // the cap is 104.
    lstMessages->setMaximumHeight(row * (rows + 1) + 4);
}

void MessagePanel::reload() {
    const QList<MessageCenter::Message>& messages = m_center.messages();
    // Clearing deletes every item, so any selection is lost on each reload.
    lstMessages->clear();
    // Newest first: what happened last is what a person coming back looks for.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        auto* item = new QTreeWidgetItem;
        item->setText(ColumnFirst, it->first.toString(kStampFormat));
        item->setText(ColumnLast, it->last.toString(kStampFormat));
        item->setText(ColumnCount, QString::number(it->count));
        item->setText(ColumnText, OneLine(it->text, kRowChars));
        item->setToolTip(ColumnText, PlainToolTip(it->text, kToolTipChars));
        item->setData(0, kIdRole, it->id);
        lstMessages->addTopLevelItem(item);
    }
    // The text column is left out because the header stretches it as the last section.
    for (int c = ColumnFirst; c < ColumnText; ++c)
        lstMessages->resizeColumnToContents(c);
    // An empty center hides the whole panel, so it takes no room in the layout.
    if (messages.isEmpty())
        hide();
    else if (parentWidget()) // never as a window of its own
        show();
}

void MessagePanel::dismissSelected() {
    // The ids are collected first because each dismiss may emit changed. That runs reload, which
    // deletes the selected items while a loop over them would still be running.
    QList<quint64> ids;
    for (QTreeWidgetItem* item : lstMessages->selectedItems())
        ids << item->data(0, kIdRole).toULongLong();
    for (quint64 id : ids)
        m_center.dismiss(id);
}

void MessagePanel::showDetails(quint64 id) {
    const MessageCenter::Message* message = m_center.find(id);
    // An id the center no longer holds opens no window.
    if (!message)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("dlgMessageDetails"));
    // Each dialog is freed when it closes, or along with the panel. Several detail windows can be
    // open at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("问题详情"));
    auto* layout = new QVBoxLayout(dialog);
    // Lines are broken at 120 characters so the edit never has to lay out one huge line.
    auto* text = new QPlainTextEdit(HardWrap(message->text, kDetailsLineChars));
    text->setObjectName(QStringLiteral("txtMessageDetails"));
    text->setReadOnly(true);
    layout->addWidget(text);
    dialog->resize(640, 360);
    dialog->show();
}
