#pragma once

#include <QString>

class Prompter;

// The window's own message boxes (a person's command in a dialog or menu), shown through the
// prompter that the program installs for its widgets. The engine's messages do not come here:
// they go through the engine's reporter.

// Installs the widgets' prompter for its lifetime; the previous one comes back after. Without
// one, the texts go to standard error and questions are answered No.
class UseBoxPrompter {
public:
    explicit UseBoxPrompter(Prompter& prompter);
    ~UseBoxPrompter();
    UseBoxPrompter(const UseBoxPrompter&) = delete;
    UseBoxPrompter& operator=(const UseBoxPrompter&) = delete;

private:
    Prompter& m_prompter;
    Prompter* m_previous;
};

// The prompter installed now (the standard-error one when none is).
Prompter& BoxPrompter();

void ShowInfoBox(const QString& text);
void ShowErrorBox(const QString& text);
bool AskYesNoBox(const QString& text);
