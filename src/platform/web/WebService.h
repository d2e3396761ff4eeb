#pragma once

#include "platform/web/WebCampus.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Engine;
class EngineStatus;

// Where the web page is served: an address and a port.
struct WebAddress {
    QString host;
    quint16 port = 0;
};

// "ADDRESS:PORT" as --web takes it ("127.0.0.1:8080", "[::1]:8080"); none when it does not
// read.
std::optional<WebAddress> ParseWebAddress(const QString& text);

// The web page of the running engine (windowed or not): the server on threads of its own, its
// calls carried out on the engine's thread. Lives on the engine's thread, which it never makes
// wait: a server that stops frees its port at once and finishes its open requests on a thread
// of its own.
class WebService : public QObject {
    Q_OBJECT
public:
    WebService(Engine& engine, EngineStatus& status, QObject* parent = nullptr);
    ~WebService() override; // stops the server, and waits for it, before the engine goes

    // Serves on the address (a server already running stops first); false with *error (in
    // Chinese) when it cannot. Plain HTTP on a loopback address; on any other, HTTPS only, with
    // the certificate of [Web] CertFile and KeyFile or one made in the data folder (see
    // WebCertificateFor). The engine's status tells where it is served and the certificate's
    // fingerprint. Every start begins without logged-in sessions.
    bool start(const WebAddress& address, QString* error);
    quint16 port() const;
    // "http://127.0.0.1:8080/" or "https://...": empty when not serving.
    QString url() const;
    // The SHA-256 fingerprint of the certificate over HTTPS; empty otherwise.
    QString fingerprint() const;
    // Stops serving; the logged-in sessions end.
    void stop();
    // The engine is a player of a central schedule: the page offers "校园", read with this from
    // the next start on.
    void setCampusReader(CampusReader read) { m_campusReader = std::move(read); }

    // Serves where --web in `arguments` or the settings say (see WebAddressToServe), and again
    // each time the engine reads the settings anew: started, stopped or restarted when that
    // changed (or when it did not start before); `log` tells where it is served or why not.
    void follow(const QStringList& arguments, std::function<void(const QString&)> log);

private:
    struct Serving;
    struct Stopping;
    // What is served: the address and the certificate files asked for.
    struct Target {
        QString host, certFile, keyFile;
        quint16 port = 0;
        friend bool operator==(const Target&, const Target&) = default;
    };
    void apply();
    void reap();

    Engine& m_engine;
    EngineStatus& m_status;
    std::unique_ptr<Serving> m_serving;
    std::vector<std::unique_ptr<Stopping>> m_stopping;
    bool m_following = false;
    bool m_applied = false; // the first apply is over: later ones follow a save
    QStringList m_arguments;
    std::function<void(const QString&)> m_log;
    std::optional<Target> m_target; // what the running server was started for
    CampusReader m_campusReader;
};

// The address the web page is to be served on: --web on the command line, else [Web] of the
// settings when Enabled; none when it is off. *error tells of a value that does not read.
std::optional<WebAddress> WebAddressToServe(const QStringList& arguments, QString* error);

// Starts the web page when --web or the settings ask for it, and tells the log where it is
// served or why it is not; from then on it follows the settings (WebService::follow).
void StartWebPage(WebService& web, const QStringList& arguments,
                  const std::function<void(const QString&)>& log);
