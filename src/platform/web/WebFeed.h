#pragma once

#include <QByteArray>

#include <condition_variable>
#include <mutex>

// The state of 今天 as the open pages get it: the engine's thread puts a new snapshot in (it
// never waits for a reader), each event stream of the server waits for the next one.
class WebFeed {
public:
    void publish(const QByteArray& json) {
        {
            std::lock_guard lock(m_mutex);
            if (json == m_json)
                return;
            m_json = json;
            ++m_version;
        }
        m_changed.notify_all();
    }
    // Waits up to timeoutMs for a snapshot newer than *version; the latest one (and its
    // version) either way. Empty when the feed was closed.
    QByteArray next(quint64* version, int timeoutMs) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_closed || m_version != *version; });
        if (m_closed)
            return {};
        *version = m_version;
        return m_json;
    }
    QByteArray latest() {
        std::lock_guard lock(m_mutex);
        return m_json;
    }
    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_json;
    quint64 m_version = 0;
    bool m_closed = false;
};
