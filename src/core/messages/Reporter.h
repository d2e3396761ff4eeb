#pragma once

#include "core/messages/Prompter.h"

#include <QStringList>

class MessageCenter;

// What the code that talks to a person is handed: the prompter for boxes and questions and the
// message center for the problems of the timed paths. info, error and plain show a box, except
// on a timed path (see TimedPath) of the calling thread, where they are kept in the message
// center; problem() always goes to the message center.
class Reporter {
public:
    Reporter(Prompter& prompter, MessageCenter& messages);
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    void info(const QString& text);
    void error(const QString& text);
    void plain(const QString& text);
    // On a timed path the question is reported and answered No: a timed path never waits.
    bool askYesNo(const QString& text);
    void askYesNoAsync(const QString& text, std::function<void(bool)> answer);
    // The one way a timed path reports a problem: kept in the message center, never a box.
    void problem(const QString& text);

    Prompter& prompter() const { return m_prompter; }
    MessageCenter& messages() const { return m_messages; }
    // True inside a TimedPath of this reporter opened on the calling thread.
    bool onTimedPath() const;

    // Marks a timed handler for its duration, on the thread that opens it: every info, error or
    // plain message raised there through this reporter, also by shared helpers that a person's
    // command would answer with a box, goes to the message center instead. Scopes nest.
    class TimedPath {
    public:
        explicit TimedPath(Reporter& reporter);
        ~TimedPath();
        TimedPath(const TimedPath&) = delete;
        TimedPath& operator=(const TimedPath&) = delete;

    private:
        Reporter& m_reporter;
    };

    // Collects the error and plain texts raised through this reporter on the calling thread
    // while it lives (once each, in order), instead of showing them: start-up reports its
    // errors in one box. Information and questions still reach the prompter; a timed path
    // still keeps its messages in the message center.
    class Collect {
    public:
        explicit Collect(Reporter& reporter);
        ~Collect();
        Collect(const Collect&) = delete;
        Collect& operator=(const Collect&) = delete;

        void add(const QString& text);
        const QStringList& texts() const { return m_texts; }

    private:
        Reporter& m_reporter;
        Collect* m_outer;
        QStringList m_texts;
    };

private:
    void shown(const QString& text, void (Prompter::*box)(const QString&));

    Prompter& m_prompter;
    MessageCenter& m_messages;
};

// Left for the storage layer until it reports through its database object.
// While it lives, the left-over free functions (Prompter.h, MessageCenter.h) report through
// `reporter`, on its timed paths too; the previous route comes back after.
class LeftOverReportRoute {
public:
    explicit LeftOverReportRoute(Reporter& reporter);
    ~LeftOverReportRoute();
    LeftOverReportRoute(const LeftOverReportRoute&) = delete;
    LeftOverReportRoute& operator=(const LeftOverReportRoute&) = delete;

    // The reporter routed to now; nullptr: standard error.
    static Reporter* current();

private:
    Reporter& m_reporter;
};
