#pragma once

// A small HTTP/1.1 client over a plain socket for the web tests: it sends exactly what it is
// given (paths are not cleaned up, bodies may be announced larger than sent) and reads the
// answer until the server closes. Over TLS it trusts the server's certificate only by its
// SHA-256 fingerprint (pinned), as an operator would who checked it against the log.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpSocket>

struct WebReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [n, v] : headers)
            if (n == name)
                return v;
        return {};
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class WebClient {
public:
    explicit WebClient(quint16 port, bool tls = false) : m_port(port), m_tls(tls) {}

    QByteArray cookie; // "tpm_session=..." once logged in
    QByteArray csrf;
    // Over TLS: the fingerprint ("AB:CD:...") the server's certificate must have; nothing is
    // sent to a server with another one.
    QByteArray pinned;
    mutable QByteArray seenFingerprint; // of the last TLS server connected to
    // The local address to connect from (another loopback address is another client); any
    // when null.
    QHostAddress from;

    // raw: the whole request as sent; the answer read until the server closes (or 10 s), or
    // only until its head is in (headOnly).
    WebReply send(const QByteArray& raw, bool headOnly = false) const {
        QSslSocket socket;
        if (!from.isNull() && !socket.bind(from))
            return {};
        if (m_tls) {
            // The certificate is self-signed: it is checked by its fingerprint below.
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
            if (!socket.waitForEncrypted(5000))
                return {};
            seenFingerprint =
                socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex(':').toUpper();
            if (seenFingerprint != pinned)
                return {};
        } else {
            socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (!socket.waitForConnected(5000))
                return {};
        }
        socket.write(raw);
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000 &&
               !(headOnly && answer.contains("\r\n\r\n"))) {
            socket.waitForReadyRead(200);
            answer += socket.readAll();
        }
        answer += socket.readAll();
        return parse(answer);
    }

    WebReply request(const QByteArray& method, const QByteArray& path,
                     const QByteArray& body = QByteArray(), bool withCsrf = true,
                     const QByteArray& contentType = "application/json") const {
        QByteArray raw =
            method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + "Connection: close\r\n";
        if (!cookie.isEmpty())
            raw += "Cookie: " + cookie + "\r\n";
        if (method == "POST") {
            raw += "Content-Type: " + contentType + "\r\n";
            if (withCsrf && !csrf.isEmpty())
                raw += "X-CSRF-Token: " + csrf + "\r\n";
            raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        return send(raw + "\r\n" + body);
    }
    WebReply get(const QByteArray& path) const { return request("GET", path); }
    WebReply post(const QByteArray& path, const QJsonObject& body, bool withCsrf = true) const {
        return request("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), withCsrf);
    }

    // Logs in; keeps the session's cookie and CSRF token when it worked.
    WebReply login(const QString& name, const QString& password) {
        const WebReply r = post("/api/login", {{"name", name}, {"password", password}}, false);
        if (r.status == 200) {
            cookie = r.header("set-cookie").split(';').first();
            csrf = r.json().value("csrf").toString().toLatin1();
        }
        return r;
    }

    // A client logged in as `name`; a refused login is warned about (the test's next request
    // then fails with the reason in the log).
    static WebClient loggedIn(quint16 port, const QString& name, const QString& password) {
        WebClient c(port);
        const WebReply r = c.login(name, password);
        if (r.status != 200)
            qWarning("login of %s: %d %s", qPrintable(name), r.status, r.body.constData());
        return c;
    }

    static WebReply parse(const QByteArray& answer) {
        WebReply r;
        const qsizetype split = answer.indexOf("\r\n\r\n");
        if (split < 0)
            return r;
        const QList<QByteArray> lines = answer.left(split).split('\n');
        r.status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers << qMakePair(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        r.body = answer.mid(split + 4);
        return r;
    }

private:
    quint16 m_port;
    bool m_tls;
};
