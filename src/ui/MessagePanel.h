#pragma once

#include <QFrame>

class MessageCenter;
class QLabel;
class QPushButton;
class QTreeWidget;

// The open messages of the timed paths, listed in the main window: when each first and last
// happened, how often, and its text cut to one line (the whole text on hover and, by a double
// click, in a window of its own). Hidden while there is none; a new one also asks the desktop
// to draw attention to the window. Nothing here waits for an answer.
class MessagePanel : public QFrame {
    Q_OBJECT
public:
    explicit MessagePanel(MessageCenter& center, QWidget* parent = nullptr);

    // The list's columns.
    enum Column { ColumnFirst, ColumnLast, ColumnCount, ColumnText };

    // Longest text of a list row, and of a tooltip.
    static constexpr int kRowChars = 300;
    static constexpr int kToolTipChars = 2000;
    // Most list rows in view at once.
    static constexpr int kMaxRows = 4;

    // Opens the whole text of a message in a window of its own (not modal).
    void showDetails(quint64 id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    // Fewer rows in view when the area it sits in is low.
    void fitRows();
    void dismissSelected();

    MessageCenter& m_center;
    QLabel* lblMessages = nullptr;
    QTreeWidget* lstMessages = nullptr;
    QPushButton* btnDismissMessage = nullptr;
    QPushButton* btnDismissAllMessages = nullptr;
};
