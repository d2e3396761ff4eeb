/*
 * Replaces the HTTP library's per-connection loop with one that reads through a buffered stream,
 * bounded by a per-request deadline and byte budget, plain or over OpenSSL.
 * process_and_close_socket runs each accepted socket: it blocks SIGPIPE, does any TLS handshake,
 * then for up to keep_alive_max_count_ requests waits for a first byte and gives process_request a
 * fresh ConnectionStream over the connection's one ReadBuffer. A handler ends the loop through
 * closeAfterAnswer, a thread-local flag cleared before each request.
 */
#include "platform/web/HttpConnections.h"

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Per thread, because each connection runs on one pool thread; a flag shared by all threads would
// close other connections.
thread_local bool t_closeAfterAnswer = false;
using std::chrono::milliseconds;

milliseconds until(SteadyClock::time_point when) {
    return std::chrono::duration_cast<milliseconds>(when - SteadyClock::now());
}

// > 0 when the socket is ready for the events within ms, 0 when not, < 0 on an error.
int waitFor(socket_t sock, short events, milliseconds ms) {
    pollfd p{sock, events, 0};
    int r;
    do
        r = ::poll(&p, 1, int(std::clamp<long long>(ms.count(), 0, INT_MAX)));
    while (r < 0 && errno == EINTR);
    return r;
}

// The numeric address and port of either end of the socket.
void addressOf(int (*get)(int, sockaddr*, socklen_t*), socket_t sock, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
    // On failure ip and port keep whatever the caller had in them.
    if (get(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = std::atoi(service);
}

// What a connection has received and not yet handed on; it may hold the start of the next
// request, so it lives as long as the connection.
struct ReadBuffer {
    // begin..end is the unread part; it is refilled only when empty, from position 0.
    char data[4096];
    size_t begin = 0, end = 0;
    bool empty() const { return begin == end; }
};

// One request's reading and its answer's writing: reads fail once the request's deadline has
// passed or its bytes are all taken, each wait is bounded by the read or write timeout. The
// library reads a request's head a byte at a time, so reads come from a buffer.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(socket_t sock, SSL* ssl, ReadBuffer& buffer,
                     const HttpConnections::Limits& limits, SteadyClock::time_point deadline)
        : m_sock(sock), m_ssl(ssl), m_buffer(buffer), m_limits(limits), m_deadline(deadline),
          m_left(limits.requestBytes) {}

    bool is_readable() const override {
        // Bytes already held in this buffer or decrypted inside OpenSSL do not show on the socket,
        // so poll alone would miss them.
        if (!m_buffer.empty() || (m_ssl && SSL_pending(m_ssl) > 0))
            return true;
        const milliseconds left = until(m_deadline);
        // Each wait is the shorter of the read timeout and the time left to the deadline.
        return left.count() > 0 && waitFor(m_sock, POLLIN, std::min(left, m_limits.read)) > 0;
    }
    bool is_writable() const override { return waitFor(m_sock, POLLOUT, m_limits.write) > 0; }

    ssize_t read(char* ptr, size_t size) override {
        size = std::min(size, m_left);
        // Once the budget is spent a read fails as an error, not as end of stream, so the library
        // gives up on the request.
        if (size == 0)
            return -1;
        if (m_buffer.empty()) {
            // Takes as much as the buffer holds, possibly past this request; those bytes stay for
            // the next request on the connection.
            const ssize_t n = readSome(m_buffer.data, sizeof m_buffer.data);
            if (n <= 0)
                return n;
            m_buffer.begin = 0;
            m_buffer.end = size_t(n);
        }
        const size_t n = std::min(size, m_buffer.end - m_buffer.begin);
        std::memcpy(ptr, m_buffer.data + m_buffer.begin, n);
        m_buffer.begin += n;
        m_left -= n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!m_ssl) {
            if (!is_writable())
                return -1;
            ssize_t n;
            do
                n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            while (n < 0 && errno == EINTR);
            return n;
        }
        for (;;) {
            ERR_clear_error();
            // SSL_write takes an int length, so a larger write is cut to INT_MAX and reported as
            // partial.
            const int n = SSL_write(m_ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
            if (n > 0)
                return n;
            const int error = SSL_get_error(m_ssl, n);
            const short events = error == SSL_ERROR_WANT_WRITE  ? POLLOUT
                                 : error == SSL_ERROR_WANT_READ ? POLLIN
                                                                : 0;
            // Under TLS a write can need a read first; any other error ends the write.
            if (events == 0 || waitFor(m_sock, events, m_limits.write) <= 0)
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(::getpeername, m_sock, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(::getsockname, m_sock, ip, port);
    }
    socket_t socket() const override { return m_sock; }

private:
    ssize_t readSome(char* ptr, size_t size) {
        // The deadline is checked before every underlying read, so a trickling client fails once
        // the request's time is up, even when every single wait succeeds.
        if (until(m_deadline).count() <= 0)
            return -1;
        if (!m_ssl) {
            if (!is_readable())
                return -1;
            ssize_t n;
            do
                n = ::recv(m_sock, ptr, size, 0);
            while (n < 0 && errno == EINTR);
            return n;
        }
        for (;;) {
            if (!is_readable())
                return -1;
            ERR_clear_error();
            const int n = SSL_read(m_ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
            if (n > 0)
                return n;
            const int error = SSL_get_error(m_ssl, n);
            // A clean TLS close is reported like a plain socket's end of stream.
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (error == SSL_ERROR_WANT_WRITE && waitFor(m_sock, POLLOUT, m_limits.write) > 0)
                continue;
            // WANT_READ loops back to is_readable, which waits on the socket again.
            if (error != SSL_ERROR_WANT_READ)
                return -1;
        }
    }

    socket_t m_sock;
    SSL* m_ssl;
    ReadBuffer& m_buffer;
    const HttpConnections::Limits& m_limits;
    SteadyClock::time_point m_deadline;
    size_t m_left; // bytes the request may still take
};

} // namespace

HttpConnections::HttpConnections(const Limits& limits, const std::string& certFile,
                                 const std::string& keyFile)
    : m_limits(limits), m_tlsWanted(!certFile.empty()) {
    if (!m_tlsWanted)
        return;
    // On any failure m_tls stays null while m_tlsWanted is true, so is_valid reports false and
    // HttpServer::listen refuses to start.
    m_tls = SSL_CTX_new(TLS_server_method());
    if (!m_tls)
        return;
    SSL_CTX_set_min_proto_version(m_tls, TLS1_2_VERSION);
    SSL_CTX_set_options(m_tls, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(m_tls, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(m_tls, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(m_tls) != 1) {
        SSL_CTX_free(m_tls);
        m_tls = nullptr;
    }
}

HttpConnections::~HttpConnections() {
    if (m_tls)
        SSL_CTX_free(m_tls);
}

void HttpConnections::closeAfterAnswer() {
    t_closeAfterAnswer = true;
}

bool HttpConnections::is_valid() const {
    return !m_tlsWanted || m_tls;
}

bool HttpConnections::handshake(SSL* ssl, socket_t sock) const {
    // The handshake shares the request's time bound; each wait is further capped by the read
    // timeout, and a stopping server ends it.
    const SteadyClock::time_point deadline = SteadyClock::now() + m_limits.request;
    for (;;) {
        ERR_clear_error();
        const int r = SSL_accept(ssl);
        if (r == 1)
            return true;
        const int error = SSL_get_error(ssl, r);
        const short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                             : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                             : 0;
        const milliseconds left = until(deadline);
        if (events == 0 || left.count() <= 0 || !running() ||
            waitFor(sock, events, std::min(left, m_limits.read)) <= 0)
            return false;
    }
}

bool HttpConnections::waitForRequest(socket_t sock, SSL* ssl, bool buffered) const {
    const SteadyClock::time_point idleUntil = SteadyClock::now() + m_limits.keepAlive;
    while (running()) {
        // Bytes left in the ReadBuffer from the last read already belong to the next request, so
        // no wait is needed.
        if (buffered || (ssl && SSL_pending(ssl) > 0))
            return true;
        const milliseconds left = until(idleUntil);
        if (left.count() <= 0)
            return false;
        // In short slices, so that a stopping server is not kept waiting.
        const int r = waitFor(sock, POLLIN, std::min(left, milliseconds(200)));
        if (r != 0)
            return r > 0;
    }
    return false;
}

bool HttpConnections::process_and_close_socket(socket_t sock) {
    // A write to a peer that went away must fail, not end the program; the signal would come
    // to this thread, so it is enough to block it here.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    SSL* ssl = nullptr;
    bool ready = true;
    if (m_tls) {
        ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
        ssl = SSL_new(m_tls);
        ready = ssl && SSL_set_fd(ssl, sock) == 1 && handshake(ssl, sock);
    }
    bool served = false;
    ReadBuffer buffer;
    // left == 1 on the last allowed request tells process_request to close the connection after
    // it.
    for (size_t left = keep_alive_max_count_; ready && left > 0 && running(); --left) {
        if (!waitForRequest(sock, ssl, !buffer.empty()))
            break;
        ConnectionStream stream(sock, ssl, buffer, m_limits, SteadyClock::now() + m_limits.request);
        bool closed = false;
        t_closeAfterAnswer = false;
        // closed comes back true when the library decides the connection ends with this answer.
        served = process_request(stream, left == 1, closed, nullptr);
        if (!served || closed || t_closeAfterAnswer)
            break;
    }
    if (ssl) {
        // The TLS close is sent only after a served request; after a failed handshake or a broken
        // request the session is just freed.
        if (served)
            SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}
