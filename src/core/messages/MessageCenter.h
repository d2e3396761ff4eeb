#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class Clock;

// The messages of the timed paths (scheduler, playing tick, count-down, run log, status
// writes, shutdown and restart). Nobody may be at the screen, so they never wait for an
// answer: each is kept here, with the time it first and last happened and how often, until
// someone dismisses it. The same text while it is open counts up instead of piling up.
class MessageCenter : public QObject {
    Q_OBJECT
public:
    struct Message {
        quint64 id = 0;
        QString text;
        QDateTime first, last;
        int count = 0;
    };

    // Open messages beyond this drop the oldest, so a fault that varies its text cannot grow
    // the list without bound on a machine nobody looks at for weeks.
    static constexpr int kMaxOpen = 500;

    explicit MessageCenter(Clock& clock, QObject* parent = nullptr);

    // Adds a message, or counts up the open one with the same text; returns its id.
    quint64 add(const QString& text);
    void dismiss(quint64 id);
    void dismissAll();

    // Takes over the open messages of an engine in another process as they stand there (the
    // window attached to it shows them); messageAdded() for each id not held before.
    void replaceAll(const QList<Message>& messages);

    // Open messages, oldest first.
    const QList<Message>& messages() const { return m_messages; }
    // The open message with the id; nullptr when there is none.
    const Message* find(quint64 id) const;

signals:
    // A new entry, or an open entry whose count went up (repeated is then true).
    void messageAdded(quint64 id, bool repeated);
    // Any change of the list: added, counted up, dismissed or replaced.
    void changed();
    // Messages a person dismissed, by id.
    void dismissed(const QList<quint64>& ids);

private:
    Clock& m_clock;
    QList<Message> m_messages;
    quint64 m_nextId = 1;
};

// Left for the storage layer until it reports through its database object.
// Through the reporter of the LeftOverReportRoute (core/messages/Reporter.h), else to standard
// error.
void ReportProblem(const QString& text);
