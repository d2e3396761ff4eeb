/*
 * Keeps the open messages in arrival order, each with its first and last time and a repeat count,
 * and announces every change through signals. add() folds a repeated text into the entry already
 * open and otherwise appends a new one under the next id. It drops the oldest entries once
 * kMaxOpen is reached. dismiss(), dismissAll() and replaceAll() rewrite the list and signal what
 * changed.
 */
#include "core/messages/MessageCenter.h"

#include "core/Clock.h"

MessageCenter::MessageCenter(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

quint64 MessageCenter::add(const QString& text) {
    const QDateTime now = m_clock.now();
    // Linear search by exact text; a match keeps its id and first time, so a repeat never costs a
    // slot.
    for (Message& m : m_messages) {
        if (m.text == text) {
            m.last = now;
            ++m.count;
            const quint64 id = m.id;
            emit messageAdded(id, true);
            emit changed();
            return id;
        }
    }
    // Runs before the append, so the list holds at most kMaxOpen entries afterwards; dropped
    // entries emit no dismissed signal.
    while (m_messages.size() >= kMaxOpen)
        m_messages.removeFirst();
    const quint64 id = m_nextId++;
    m_messages.append({id, text, now, now, 1});
    emit messageAdded(id, false);
    emit changed();
    return id;
}

void MessageCenter::dismiss(quint64 id) {
    // An unknown or already dismissed id changes nothing and emits no signal.
    const auto removed = m_messages.removeIf([id](const Message& m) { return m.id == id; });
    if (removed > 0) {
        emit changed();
        emit dismissed({id});
    }
}

void MessageCenter::dismissAll() {
    if (m_messages.isEmpty())
        return;
    QList<quint64> ids;
    for (const Message& m : std::as_const(m_messages))
        ids << m.id;
    m_messages.clear();
    emit changed();
    emit dismissed(ids);
}

// Ids are collected against the old list before it is overwritten; entries that vanish in the new
// list emit no dismissed signal.
void MessageCenter::replaceAll(const QList<Message>& messages) {
    QList<quint64> added;
    for (const Message& m : messages)
        if (!find(m.id))
            added << m.id;
    m_messages = messages;
    for (quint64 id : added)
        emit messageAdded(id, false);
    emit changed();
}

const MessageCenter::Message* MessageCenter::find(quint64 id) const {
    for (const Message& m : m_messages) {
        if (m.id == id)
            return &m;
    }
    return nullptr;
}
