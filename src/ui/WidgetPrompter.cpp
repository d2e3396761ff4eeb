#include "ui/WidgetPrompter.h"

#include "ui/ufrmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {

// The boxes use the Windows-style "\r" line breaks of the texts as real line breaks.
QString displayText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

void WidgetPrompter::info(const QString& text) {
    QMessageBox::information(m_parent, QStringLiteral("完成"), displayText(text));
}

void WidgetPrompter::error(const QString& text) {
    QMessageBox::critical(m_parent, QStringLiteral("错误"), displayText(text));
}

void WidgetPrompter::plain(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kProductTitle, displayText(text), QMessageBox::Ok,
                    m_parent);
    box.exec();
}

bool WidgetPrompter::askYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    return box.exec() == QMessageBox::Yes;
}
