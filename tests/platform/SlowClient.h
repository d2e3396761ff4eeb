#pragma once

// Clients that misbehave on purpose, for the web server's tests: a plain blocking socket that
// sends exactly what it is given, and a client that sends its request one byte a second.

#include <QByteArray>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A plain blocking socket to the server: the tests here send what no well-behaved client
// would, at their own pace.
class RawSocket {
public:
    explicit RawSocket(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return m_connected; }
    // False once the server no longer takes what is sent.
    bool send(const QByteArray& data) {
        return ::send(m_fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
    }
    // Whether the server has answered or closed, waiting up to ms.
    bool answeredOrClosed(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // What the server sent until it closed (or ms passed without a byte); with `until`, only
    // until that has come.
    QByteArray readAll(int ms, const QByteArray& until = {}) {
        QByteArray in;
        char buffer[4096];
        while ((until.isEmpty() || !in.contains(until)) && answeredOrClosed(ms)) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            in.append(buffer, n);
        }
        return in;
    }

private:
    int m_fd;
    bool m_connected = false;
};

// Sends a request one byte a second on a thread of its own until it is all sent or the server
// drops the connection.
class SlowClient {
public:
    SlowClient(quint16 port, const QByteArray& request) : m_socket(port), m_request(request) {
        m_thread = std::thread([this] { run(); });
    }
    ~SlowClient() {
        m_stop = true;
        m_thread.join();
    }
    bool connected() const { return m_socket.connected(); }
    bool dropped() const { return m_dropped; }
    int sent() const { return m_sent; }

private:
    void run() {
        for (int i = 0; i < m_request.size() && !m_stop; ++i) {
            if (m_socket.answeredOrClosed(1000) || !m_socket.send(m_request.mid(i, 1))) {
                m_dropped = true;
                return;
            }
            ++m_sent;
        }
    }

    RawSocket m_socket;
    QByteArray m_request;
    std::atomic<bool> m_stop{false}, m_dropped{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};
