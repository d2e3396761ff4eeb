#pragma once

#include "core/Clock.h"
#include "core/messages/MessageCenter.h"
#include "core/messages/Prompter.h"

#include <QStringList>

// Records every text shown and answers questions from a queue (default: the fixed answer).
// Questions asked without waiting stay open until the test answers them. It also installs a
// message center of its own, so that what the timed paths report counts among all().
class FakePrompter : public Prompter {
public:
    FakePrompter() {
        SetPrompter(this);
        SetMessageCenter(&problems);
    }
    ~FakePrompter() override {
        SetPrompter(nullptr);
        if (CurrentMessageCenter() == &problems)
            SetMessageCenter(nullptr);
    }

    void info(const QString& text) override { infos << text; }
    void error(const QString& text) override { errors << text; }
    void plain(const QString& text) override { plains << text; }
    bool askYesNo(const QString& text) override {
        questions << text;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return defaultAnswer;
    }
    void askYesNoAsync(const QString& text, std::function<void(bool)> answer) override {
        questions << text;
        pending << std::move(answer);
    }
    // Answers the oldest open question, as a person would later.
    void answerOldest(bool yes) {
        if (!pending.isEmpty())
            pending.takeFirst()(yes);
    }
    // Answers every open question from the queue of answers (default: the fixed answer).
    void answerPending() {
        while (!pending.isEmpty())
            answerOldest(answers.isEmpty() ? defaultAnswer : answers.takeFirst());
    }
    void clear() {
        (CurrentMessageCenter() ? CurrentMessageCenter() : &problems)->dismissAll();
        infos.clear();
        errors.clear();
        plains.clear();
        questions.clear();
    }
    // The texts the timed paths reported, in the message center installed now (this prompter's
    // own unless a test or an engine installed another).
    QStringList reported() const {
        const MessageCenter* center = CurrentMessageCenter() ? CurrentMessageCenter() : &problems;
        QStringList out;
        for (const MessageCenter::Message& m : center->messages())
            out << m.text;
        return out;
    }
    // The texts shown in boxes.
    QStringList boxes() const { return infos + errors + plains; }
    // Every message of any kind, in no particular order.
    QStringList all() const { return boxes() + reported(); }

    QStringList infos, errors, plains, questions;
    QList<bool> answers;
    QList<std::function<void(bool)>> pending; // open questions asked without waiting
    SystemClock problemClock;
    MessageCenter problems{problemClock};
    bool defaultAnswer = true;
};
