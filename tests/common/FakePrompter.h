#pragma once

#include "core/Prompter.h"

#include <QStringList>

// Records every text shown and answers questions from a queue (default: the fixed answer).
// Questions asked without waiting stay open until the test answers them.
class FakePrompter : public Prompter {
public:
    FakePrompter() { SetPrompter(this); }
    ~FakePrompter() override { SetPrompter(nullptr); }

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
        infos.clear();
        errors.clear();
        plains.clear();
        questions.clear();
    }
    // Every message of any kind, in no particular order.
    QStringList all() const { return infos + errors + plains; }

    QStringList infos, errors, plains, questions;
    QList<bool> answers;
    QList<std::function<void(bool)>> pending; // open questions asked without waiting
    bool defaultAnswer = true;
};
