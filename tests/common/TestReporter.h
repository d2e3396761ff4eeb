#pragma once

#include "core/Clock.h"
#include "core/messages/MessageCenter.h"
#include "core/messages/Reporter.h"

#include <QStringList>

// A real message center on the test's clock and a reporter over it and the test's prompter, so
// that a test sees what the timed paths reported. The storage layer reports through it too
// while it lives.
class TestReporter {
public:
    TestReporter(Clock& clock, Prompter& prompter) : center(clock), reporter(prompter, center) {}

    // The open messages' texts, oldest first.
    QStringList texts() const {
        QStringList out;
        for (const MessageCenter::Message& m : center.messages())
            out << m.text;
        return out;
    }

    MessageCenter center;
    Reporter reporter;

private:
    LeftOverReportRoute m_storageReports{reporter};
};
