#pragma once

#include <QString>

#include <functional>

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
    // The same question without waiting: returns at once, and `answer` is called later with
    // true only for Yes (false when the box is closed otherwise). For timed paths, which must
    // go on while nobody answers.
    virtual void askYesNoAsync(const QString& text, std::function<void(bool)> answer) = 0;
};

// Inside a TimedPathScope (core/messages/MessageCenter.h) the info, error and plain messages go
// to the message center instead, and AskYesNo is reported and answered No: a timed path never
// waits.

// Installs the process-wide prompter (not owned); nullptr restores the fallback, which writes
// to standard error and answers every question with No.
void SetPrompter(Prompter* prompter);
Prompter& CurrentPrompter();

void ShowInfo(const QString& text);
void ShowError(const QString& text);
void ShowPlainMessage(const QString& text);
bool AskYesNo(const QString& text);
void AskYesNoAsync(const QString& text, std::function<void(bool)> answer);
