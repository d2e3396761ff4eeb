#pragma once

#include "core/Clock.h"
#include "core/messages/MessageCenter.h"
#include "core/messages/Prompter.h"
#include "core/messages/Reporter.h"

#include <QStringList>

// Records every text shown and answers questions from a queue (default: the fixed answer).
// Questions asked without waiting stay open until the test answers them. It holds a message
// center of its own and `reporter` over both, which the test hands to the code under test, so
// that what the timed paths report counts among all(); an engine's message center is followed
// instead once the test calls follow(). The storage layer reports through `reporter` too while
// no engine is built.
class FakePrompter : public Prompter {
public:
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
    // Counts the messages of `center` (an engine's) as reported() from now on.
    void follow(MessageCenter& center) { m_followed = &center; }
    void clear() {
        (m_followed ? *m_followed : problems).dismissAll();
        infos.clear();
        errors.clear();
        plains.clear();
        questions.clear();
    }
    // The texts the timed paths reported, in this prompter's message center or the one it
    // follows.
    QStringList reported() const {
        QStringList out;
        for (const MessageCenter::Message& m : followed().messages())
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
    Reporter reporter{*this, problems};
    bool defaultAnswer = true;

private:
    const MessageCenter& followed() const { return m_followed ? *m_followed : problems; }

    MessageCenter* m_followed = nullptr;
    LeftOverReportRoute m_storageReports{reporter};
};
