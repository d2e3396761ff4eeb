#pragma once

#include <QString>

class DbResult;

// Everything that talks to the user goes through a prompter: the UI installs one that shows
// message boxes, tests install one that records the texts and answers questions.
class Prompter {
public:
    virtual ~Prompter() = default;
    // Information box, title "完成".
    virtual void info(const QString& text) = 0;
    // Error box, title "错误".
    virtual void error(const QString& text) = 0;
    // Plain box titled with the application's title (database statement failures).
    virtual void plain(const QString& text) = 0;
    // Question box, title "确认", Yes and No; true only for Yes.
    virtual bool askYesNo(const QString& text) = 0;
};

// Installs the process-wide prompter (not owned); nullptr restores the fallback, which writes
// to standard error and answers every question with No.
void SetPrompter(Prompter* prompter);
Prompter& CurrentPrompter();

void ShowInfo(const QString& text);
void ShowError(const QString& text);
void ShowPlainMessage(const QString& text);
bool AskYesNo(const QString& text);

// Shows a failed database result as it has always been shown: a failed statement in the plain
// box, a failed query or a refused row ID in the error box. Nothing for a success.
void ShowDbFailure(const DbResult& result);
