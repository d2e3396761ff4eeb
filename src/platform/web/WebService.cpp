#include "platform/web/WebService.h"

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

WebService::WebService(Engine& engine, EngineStatus& status, QObject* parent)
    : QObject(parent), m_status(status), m_feed(std::make_unique<WebFeed>()) {
    m_side = new WebEngineSide(engine, status, *m_feed, this);
    m_router = std::make_unique<WebRouter>(*m_side, *m_feed);
}

WebService::~WebService() {
    stop();
}

bool WebService::start(const WebAddress& address, QString* error) {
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
    WebRouter* router = m_router.get();
    HttpServer::Limits limits;
    limits.streams = WebRouter::kMaxStreams;
    m_server = std::make_unique<HttpServer>(
        [router](const HttpRequest& request) { return router->handle(request); }, limits, tls);
    if (!m_server->listen(host, address.port, error)) {
        m_server.reset();
        return false;
    }
    const bool v6 = host.contains(QLatin1Char(':'));
    m_url = QStringLiteral("%1://%2:%3/")
                .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                     v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host)
                .arg(m_server->port());
    m_fingerprint = certificate.fingerprint;
    m_status.showWebPage(m_url, m_fingerprint);
    return true;
}

quint16 WebService::port() const {
    return m_server ? m_server->port() : 0;
}

void WebService::stop() {
    // Open event streams end first, so that the server's threads can be joined.
    m_feed->close();
    if (m_server)
        m_server->stop();
    m_server.reset();
    m_url.clear();
    m_fingerprint.clear();
    m_status.showWebPage(QString(), QString());
}

void StartWebPage(WebService& web, const QStringList& arguments,
                  const std::function<void(const QString&)>& log) {
    QString error;
    const std::optional<WebAddress> address = WebAddressToServe(arguments, &error);
    if (!address) {
        if (!error.isEmpty())
            log(QStringLiteral("网页未启动: ") + error);
        return;
    }
    if (!web.start(*address, &error)) {
        log(QStringLiteral("网页未启动: ") + error);
        return;
    }
    log(QStringLiteral("网页: ") + web.url());
    if (!web.fingerprint().isEmpty())
        log(QStringLiteral("网页证书指纹 (SHA-256): ") + web.fingerprint());
}
