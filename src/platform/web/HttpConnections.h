#pragma once

// Private to the web server's units: it includes the packaged HTTP library.

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <string>

// The library's server with its connections handled here, plain or over TLS, so that every
// request is bounded: its head and body must be in whole within `request` of its first byte
// (a TLS handshake within as long) and may not pass `requestBytes`. A client sending a byte
// now and then would otherwise hold a server thread for as long as it likes, as each single
// wait is short, and a line without end would be kept whole.
class HttpConnections : public httplib::Server {
public:
    struct Limits {
        std::chrono::milliseconds read{5000}, write{5000}, keepAlive{5000}, request{10000};
        size_t requestBytes = 128 * 1024;
    };

    // With a certificate and key (PEM files): TLS only; is_valid() tells whether they loaded.
    HttpConnections(const Limits& limits, const std::string& certFile = {},
                    const std::string& keyFile = {});
    ~HttpConnections() override;
    bool is_valid() const override;

    // From a handler: the connection closes once this answer is written, as what is left of
    // its request was not read.
    static void closeAfterAnswer();

private:
    bool process_and_close_socket(socket_t sock) override;
    bool running() const { return svr_sock_ != INVALID_SOCKET; }
    bool handshake(SSL* ssl, socket_t sock) const;
    // Waits for the next request's first byte (at once when some is buffered), until the
    // keep-alive time or the server stops.
    bool waitForRequest(socket_t sock, SSL* ssl, bool buffered) const;

    Limits m_limits;
    SSL_CTX* m_tls = nullptr;
    bool m_tlsWanted = false;
};
