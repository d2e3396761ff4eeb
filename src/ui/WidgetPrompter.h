#pragma once

#include "core/Prompter.h"

#include <QPointer>
#include <QWidget>

// Shows the prompter's texts in modal message boxes over the main window.
class WidgetPrompter : public Prompter {
public:
    explicit WidgetPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    void info(const QString& text) override;
    void error(const QString& text) override;
    void plain(const QString& text) override;
    bool askYesNo(const QString& text) override;

private:
    QPointer<QWidget> m_parent;
};
