#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class EngineStatus;
class HttpServer;
class WebEngineSide;
class WebFeed;
class WebRouter;

// Where the web page is served: an address and a port.
struct WebAddress {
    QString host;
    quint16 port = 0;
};

// "ADDRESS:PORT" as --web takes it ("127.0.0.1:8080", "[::1]:8080"); none when it does not
// read.
std::optional<WebAddress> ParseWebAddress(const QString& text);

// The web page of the running engine (windowed or not): the server on threads of its own, its
// calls carried out on the engine's thread. Lives on the engine's thread.
class WebService : public QObject {
    Q_OBJECT
public:
    WebService(Engine& engine, EngineStatus& status, QObject* parent = nullptr);
    ~WebService() override; // stops the server before the engine goes

    // Serves on the address; false with *error (in Chinese) when it cannot. Plain HTTP on a
    // loopback address; on any other, HTTPS only, with the certificate of [Web] CertFile and
    // KeyFile or one made in the data folder (see WebCertificateFor). The engine's status tells
    // where it is served and the certificate's fingerprint.
    bool start(const WebAddress& address, QString* error);
    quint16 port() const;
    // "http://127.0.0.1:8080/" or "https://...": empty when not serving.
    QString url() const { return m_url; }
    // The SHA-256 fingerprint of the certificate over HTTPS; empty otherwise.
    QString fingerprint() const { return m_fingerprint; }
    void stop();

private:
    EngineStatus& m_status;
    QString m_url, m_fingerprint;
    std::unique_ptr<WebFeed> m_feed;
    WebEngineSide* m_side = nullptr;
    std::unique_ptr<WebRouter> m_router;
    std::unique_ptr<HttpServer> m_server;
};

// The address the web page is to be served on: --web on the command line, else [Web] of the
// settings when Enabled; none when it is off. *error tells of a value that does not read.
std::optional<WebAddress> WebAddressToServe(const QStringList& arguments, QString* error);

// Starts the web page when --web or the settings ask for it, and tells the log where it is
// served or why it is not.
void StartWebPage(WebService& web, const QStringList& arguments,
                  const std::function<void(const QString&)>& log);
