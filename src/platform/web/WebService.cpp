#include "platform/web/WebService.h"

#include "core/Engine.h"
#include "core/messages/MessageCenter.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Settings.h"
#include "platform/EngineStatus.h"
#include "platform/web/HttpServer.h"
#include "platform/web/WebCertificate.h"
#include "platform/web/WebEngineSide.h"
#include "platform/web/WebFeed.h"
#include "platform/web/WebRouter.h"

#include <QHostAddress>
#include <QStringList>

#include <atomic>
#include <thread>

std::optional<WebAddress> ParseWebAddress(const QString& text) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535 || host.isEmpty())
        return std::nullopt;
    return WebAddress{host, quint16(port)};
}

std::optional<WebAddress> WebAddressToServe(const QStringList& arguments, QString* error) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--web"));
    if (at >= 0) {
        const std::optional<WebAddress> given = ParseWebAddress(arguments.value(at + 1));
        if (!given)
            *error = QStringLiteral("--web 需要“地址:端口”，例如 127.0.0.1:8080。");
        return given;
    }
    const Settings settings = ReadSettings();
    if (!settings.webEnabled)
        return std::nullopt;
    if (settings.webAddress.isEmpty() || settings.webPort == 0) {
        *error = QStringLiteral("Config.ini 的 [Web] 中 Address 或 Port 无效。");
        return std::nullopt;
    }
    return WebAddress{settings.webAddress, settings.webPort};
}

// One run of the server: its feed, its side on the engine's thread, its router (with the
// sessions) and the server; destroyed on the engine's thread once the server has stopped.
struct WebService::Serving {
    std::unique_ptr<WebFeed> feed = std::make_unique<WebFeed>();
    std::unique_ptr<WebEngineSide> side;
    std::unique_ptr<WebRouter> router;
    std::unique_ptr<HttpServer> server;
    QString url, fingerprint;
};

// A server that no longer takes connections, waited for on a thread of its own.
struct WebService::Stopping {
    std::unique_ptr<Serving> serving;
    std::thread thread;
    std::atomic<bool> done{false};
};

WebService::WebService(Engine& engine, EngineStatus& status, QObject* parent)
    : QObject(parent), m_engine(engine), m_status(status) {
    connect(&engine, &Engine::settingsReread, this, [this] {
        if (m_following)
            apply();
    });
}

WebService::~WebService() {
    stop();
    for (const std::unique_ptr<Stopping>& stopping : m_stopping)
        stopping->thread.join();
}

bool WebService::start(const WebAddress& address, QString* error) {
    stop();
    QString host = address.host;
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    const QHostAddress parsed(host);
    if (parsed.isNull()) {
        *error = QStringLiteral("网页服务的地址“%1”不是 IP 地址。").arg(address.host);
        return false;
    }
    // Plain HTTP only where nobody else can listen in.
    std::optional<HttpServer::Tls> tls;
    WebCertificate certificate;
    if (!parsed.isLoopback()) {
        const Settings settings = ReadSettings();
        if (!WebCertificateFor(DataFolder(), settings.webCertFile, settings.webKeyFile,
                               &certificate, error))
            return false;
        tls = HttpServer::Tls{certificate.certFile, certificate.keyFile};
    }
    auto serving = std::make_unique<Serving>();
    serving->side = std::make_unique<WebEngineSide>(m_engine, m_status, *serving->feed);
    serving->router = std::make_unique<WebRouter>(*serving->side, *serving->feed);
    serving->router->setCampusReader(m_campusReader);
    WebRouter* router = serving->router.get();
    HttpServer::Limits limits;
    limits.streams = WebRouter::kMaxStreams;
    serving->server = std::make_unique<HttpServer>(
        [router](const HttpRequest& request) { return router->handle(request); }, limits, tls);
    if (!serving->server->listen(host, address.port, error))
        return false;
    const bool v6 = host.contains(QLatin1Char(':'));
    serving->url = QStringLiteral("%1://%2:%3/")
                       .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                            v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host)
                       .arg(serving->server->port());
    serving->fingerprint = certificate.fingerprint;
    m_serving = std::move(serving);
    m_status.showWebPage(m_serving->url, m_serving->fingerprint);
    return true;
}

quint16 WebService::port() const {
    return m_serving ? m_serving->server->port() : 0;
}

QString WebService::url() const {
    return m_serving ? m_serving->url : QString();
}

QString WebService::fingerprint() const {
    return m_serving ? m_serving->fingerprint : QString();
}

void WebService::stop() {
    m_target.reset();
    if (!m_serving)
        return;
    // Open event streams end and the port is free now; requests still being answered (one may
    // wait for this very thread) are finished by the server's own stop, elsewhere.
    m_serving->feed->close();
    m_serving->server->close();
    auto stopping = std::make_unique<Stopping>();
    stopping->serving = std::move(m_serving);
    Stopping* s = stopping.get();
    s->thread = std::thread([this, s] {
        s->serving->server->stop();
        s->done = true;
        QMetaObject::invokeMethod(this, &WebService::reap, Qt::QueuedConnection);
    });
    m_stopping.push_back(std::move(stopping));
    m_status.showWebPage(QString(), QString());
}

void WebService::reap() {
    // Each stopped server goes here, on the engine's thread, with the side it called on.
    std::erase_if(m_stopping, [](const std::unique_ptr<Stopping>& stopping) {
        if (!stopping->done)
            return false;
        stopping->thread.join();
        return true;
    });
}

void WebService::follow(const QStringList& arguments, std::function<void(const QString&)> log) {
    m_arguments = arguments;
    m_log = std::move(log);
    m_following = true;
    apply();
    m_applied = true;
}

void WebService::apply() {
    QString error;
    const std::optional<WebAddress> address = WebAddressToServe(m_arguments, &error);
    std::optional<Target> wanted;
    if (address) {
        // Certificate files matter only where HTTPS is served: a change of them does not end the
        // sessions of a page on loopback.
        const bool loopback =
            address->host == QLatin1String("localhost") || QHostAddress(address->host).isLoopback();
        const Settings settings = loopback ? Settings() : ReadSettings();
        wanted = Target{address->host, settings.webCertFile, settings.webKeyFile, address->port};
    }
    if (m_serving && wanted == m_target)
        return;
    const bool wasServing = m_serving != nullptr;
    stop();
    if (address && start(*address, &error)) {
        m_target = wanted;
        m_log(QStringLiteral("网页: ") + url());
        if (!fingerprint().isEmpty())
            m_log(QStringLiteral("网页证书指纹 (SHA-256): ") + fingerprint());
        return;
    }
    if (wasServing && error.isEmpty())
        m_log(QStringLiteral("网页已停止"));
    if (error.isEmpty())
        return;
    // At start-up the log tells it; after a save of the settings the person who saved them
    // must see it too, among the engine's messages.
    if (m_applied)
        m_engine.reporter().problem(QStringLiteral("网页未启动: ") + error);
    else
        m_log(QStringLiteral("网页未启动: ") + error);
}

void StartWebPage(WebService& web, const QStringList& arguments,
                  const std::function<void(const QString&)>& log) {
    web.follow(arguments, log);
}
