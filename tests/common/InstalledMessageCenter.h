#pragma once

#include "core/messages/MessageCenter.h"

#include <QStringList>

// A real message center installed for the lifetime of the object, so a test sees what the
// timed paths reported.
class InstalledMessageCenter {
public:
    explicit InstalledMessageCenter(Clock& clock)
        : center(clock), m_previous(CurrentMessageCenter()) {
        SetMessageCenter(&center);
    }
    ~InstalledMessageCenter() { SetMessageCenter(m_previous); }

    // The open messages' texts, oldest first.
    QStringList texts() const {
        QStringList out;
        for (const MessageCenter::Message& m : center.messages())
            out << m.text;
        return out;
    }

    MessageCenter center;

private:
    MessageCenter* m_previous;
};
