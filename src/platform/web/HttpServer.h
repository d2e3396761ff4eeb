#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One request as the web service sees it: header names in lower case.
struct HttpRequest {
    QByteArray method;
    QString path;
    QHash<QByteArray, QByteArray> headers;
    QHash<QString, QString> query;
    QByteArray body;
    QString remoteAddress;
    bool secure = false; // came over TLS

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

// A stream answer (server-sent events): called again and again on the server's thread with a
// writer; it returns false to end the answer, as does a writer that returns false (the client
// is gone).
using HttpWriter = std::function<bool(const QByteArray&)>;
using HttpStream = std::function<bool(const HttpWriter&)>;

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    HttpStream stream; // set: the body is streamed instead
};

// The HTTP server behind the web page: a thin adapter over the packaged library, which only
// this unit and its connections (HttpConnections) include. It serves on threads of its own;
// every request goes to the handler on one of them. Bodies past the limit are refused (413)
// without being kept, announced or not; a client that stops sending or reading is dropped
// after the timeouts, and one that sends slowly once its request's time is up.
class HttpServer {
public:
    struct Limits {
        qsizetype maxBody = 64 * 1024;
        int readTimeoutSeconds = 5;
        int writeTimeoutSeconds = 5;
        // From a request's first byte until its body is in.
        int requestSeconds = 10;
        // Threads for requests, and one more for each answer that may stream at once: a
        // stream holds its thread while it is open, so open pages never take the others'.
        int threads = 8;
        int streams = 16;
    };
    // The certificate and private key (PEM files) to serve HTTPS with.
    struct Tls {
        QString certFile, keyFile;
    };
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // With tls: HTTPS only; a plain HTTP request on the port gets no answer.
    HttpServer(Handler handler, Limits limits, const std::optional<Tls>& tls = std::nullopt);
    ~HttpServer(); // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the address and port (0: any free one) and starts serving; false with *error.
    bool listen(const QString& address, quint16 port, QString* error);
    quint16 port() const { return m_port; }
    // Stops taking connections at once (the port is free again) without waiting for the ones
    // open; stop() then waits for them to end.
    void close();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    quint16 m_port = 0;
};
