#pragma once

#include "core/messages/Prompter.h"

#include <QPointer>
#include <QWidget>

// Shows the prompter's texts in message boxes over the main window: modal for the messages
// and questions of a person's own command, non-modal for the questions of the timed paths.
// Texts are plain text; a long one is cut, with the whole text under the box's details.
class WidgetPrompter : public Prompter {
public:
    explicit WidgetPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    void info(const QString& text) override;
    void error(const QString& text) override;
    void plain(const QString& text) override;
    bool askYesNo(const QString& text) override;
    void askYesNoAsync(const QString& text, std::function<void(bool)> answer) override;

private:
    QPointer<QWidget> m_parent;
};
