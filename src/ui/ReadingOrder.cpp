#include "ui/ReadingOrder.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class ReadingOrder : public QObject {
public:
    ReadingOrder(QWidget* group, QWidget* first) : QObject(group), m_group(group), m_first(first) {
        group->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_group && event->type() == QEvent::Show && m_first)
            apply();
        return false;
    }

private:
    // An input of the group: takes Tab, and is not a part of another input (a date edit's own
    // text box); plain containers such as a caption's row are looked through.
    bool isInput(const QWidget* w) const {
        if (!(w->focusPolicy() & Qt::TabFocus) || w == m_first)
            return false;
        for (const QWidget* p = w->parentWidget(); p && p != m_group; p = p->parentWidget()) {
            if (p->metaObject() != &QWidget::staticMetaObject)
                return false;
        }
        return true;
    }

    void apply() {
        QWidget* previous = m_first;
        for (QWidget* w : m_group->findChildren<QWidget*>()) {
            if (!isInput(w))
                continue;
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }

    QWidget* m_group;
    QPointer<QWidget> m_first;
};

} // namespace

void KeepInReadingOrder(QWidget* group, QWidget* first) {
    new ReadingOrder(group, first);
}
