#pragma once

#include <QString>

#include <functional>

// Everything that talks to the user goes through a prompter, handed in through a Reporter
// (core/messages/Reporter.h): the UI gives one that shows message boxes, tests one that records
// the texts and answers questions, the command-line commands the StderrPrompter.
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

// Writes every text to standard error and answers every question with No: for a program with
// nobody at a screen (the command-line commands).
class StderrPrompter : public Prompter {
public:
    void info(const QString& text) override;
    void error(const QString& text) override;
    void plain(const QString& text) override;
    bool askYesNo(const QString& text) override;
    void askYesNoAsync(const QString& text, std::function<void(bool)> answer) override;
};

// Left for the storage layer until it reports through its database object.
// Through the reporter of the LeftOverReportRoute (core/messages/Reporter.h), else to standard
// error.
void ShowError(const QString& text);
void ShowPlainMessage(const QString& text);
