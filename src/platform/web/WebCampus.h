#pragma once

#include "core/model/CampusReport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <future>
#include <mutex>
#include <optional>

// Reads every player of the campus from the central server; false with the reason. Given by
// the program that makes the web page (which knows the server), called on a thread of its own.
using CampusReader = std::function<bool(QList<CampusPlayer>* players, QString* error)>;

// What one read of the campus brought.
struct CampusRead {
    QList<CampusPlayer> players;
    QString error; // empty when the read went through
};

// The campus as the web page reads it: each read runs on a thread of its own, so that a server
// that does not answer holds no thread of the web server for longer than the wait; while one
// read is out, every request waits for that one instead of starting another.
class WebCampus {
public:
    static constexpr int kWaitMs = 8000;

    explicit WebCampus(CampusReader read) : m_read(std::move(read)) {}
    // None when the read did not end in time.
    std::optional<CampusRead> read(int waitMs = kWaitMs);

private:
    CampusReader m_read;
    std::mutex m_mutex;
    std::shared_future<CampusRead> m_out;
};

// {"columns": the window's headers, "rows": [{"id", "zone", "name", "silent", "cells"}],
// "players": count, "silent": count}.
QByteArray CampusJson(const QList<CampusPlayer>& players);
