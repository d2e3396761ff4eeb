/*
 * Shows the Prompter's messages with QMessageBox. info, error and plain show one OK box. askYesNo
 * blocks in exec and returns whether Yes was clicked. askYesNoAsync shows a non-modal box that
 * deletes itself on close and passes the answer to a callback. Every box goes through setBoxText,
 * which cuts long texts and repeats them whole in the details.
 */
#include "ui/WidgetPrompter.h"

#include "ui/MessageText.h"
#include "ui/ufrmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {

// A message box's text is cut to this many lines of this many characters.
constexpr int kBoxLineChars = 200;
constexpr int kBoxLines = 20;

void setBoxText(QMessageBox& box, const QString& text) {
    box.setTextFormat(Qt::PlainText);
    const QString shown = CutText(text, kBoxLineChars, kBoxLines);
    box.setText(shown);
    // Details are added only when the shown text differs from BoxText of the full text.
    if (shown != BoxText(text))
        box.setDetailedText(HardWrap(text, kBoxLineChars)); // the whole text, scrolling
}

int runBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
           QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, QString(), buttons, parent);
    setBoxText(box, text);
    // This file passes Yes only together with No, so both buttons exist here and both captions are
    // replaced.
    if (buttons & QMessageBox::Yes) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    }
    return box.exec();
}

} // namespace

void WidgetPrompter::info(const QString& text) {
    runBox(m_parent, QMessageBox::Information, QStringLiteral("完成"), text, QMessageBox::Ok);
}

void WidgetPrompter::error(const QString& text) {
    runBox(m_parent, QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok);
}

void WidgetPrompter::plain(const QString& text) {
    runBox(m_parent, QMessageBox::NoIcon, kProductTitle, text, QMessageBox::Ok);
}

bool WidgetPrompter::askYesNo(const QString& text) {
    return runBox(m_parent, QMessageBox::Question, QStringLiteral("确认"), text,
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void WidgetPrompter::askYesNoAsync(const QString& text, std::function<void(bool)> answer) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("确认"), QString(),
                                QMessageBox::Yes | QMessageBox::No, m_parent);
    setBoxText(*box, text);
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    yes->setText(QStringLiteral("是"));
    box->button(QMessageBox::No)->setText(QStringLiteral("否"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Closing the box in any way other than Yes leaves clickedButton different from yes, so the
    // answer is false. The connection's context is the box, so it ends when the box is deleted.
    QObject::connect(box, &QDialog::finished, box, [box, yes, answer = std::move(answer)] {
        answer(box->clickedButton() == yes);
    });
    box->show();
    box->raise();
    // A non-modal box from a timed path may open while the program is in the background, so the
    // main window is marked for attention.
    if (box->parentWidget())
        QApplication::alert(box->parentWidget()->window());
}
