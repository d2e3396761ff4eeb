#pragma once

#include "core/Prompter.h"

#include <QStringList>

// Records every text shown and answers questions from a queue (default: the fixed answer).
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
    bool defaultAnswer = true;
};
