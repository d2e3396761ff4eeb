#include "platform/web/HttpServer.h"

#include "platform/web/HttpConnections.h"

#include <QFile>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <malloc.h>

struct HttpServer::Impl {
    std::unique_ptr<HttpConnections> server;
    std::thread thread;
    Handler handler;
    bool secure = false;
    bool closed = false;
};

namespace {

HttpRequest requestOf(const httplib::Request& in, bool secure, std::string body) {
    HttpRequest out;
    out.secure = secure;
    out.method = QByteArray::fromStdString(in.method);
    out.path = QString::fromUtf8(QByteArray::fromStdString(in.path));
    for (const auto& [name, value] : in.headers)
        out.headers.insert(QByteArray::fromStdString(name).toLower(),
                           QByteArray::fromStdString(value));
    for (const auto& [name, value] : in.params)
        out.query.insert(QString::fromStdString(name), QString::fromStdString(value));
    out.body = QByteArray::fromStdString(body);
    out.remoteAddress = QString::fromStdString(in.remote_addr);
    return out;
}

void answer(const HttpResponse& in, httplib::Response& out) {
    out.status = in.status;
    for (const auto& [name, value] : in.headers)
        out.set_header(name.toStdString(), value.toStdString());
    if (in.stream) {
        HttpStream stream = in.stream;
        out.set_chunked_content_provider(
            in.contentType.toStdString(), [stream](size_t, httplib::DataSink& sink) {
                const HttpWriter write = [&sink](const QByteArray& data) {
                    return sink.is_writable() && sink.write(data.constData(), size_t(data.size()));
                };
                if (!stream(write)) {
                    sink.done();
                    return false;
                }
                return true;
            });
        return;
    }
    out.set_content(in.body.toStdString(), in.contentType.toStdString());
}

void refuseTooLarge(httplib::Response& res) {
    res.status = 413;
    res.set_header("Connection", "close");
    res.set_content("{\"error\":\"请求内容过大。\"}", "application/json; charset=utf-8");
    HttpConnections::closeAfterAnswer();
}

} // namespace

HttpServer::HttpServer(Handler handler, Limits limits, const std::optional<Tls>& tls)
    : m_impl(std::make_unique<Impl>()) {
    // Large blocks (a password hash's 19 MiB, a long list's answer) go back to the system when
    // freed. Left to itself the allocator raises this bound to the largest block freed, and
    // each of the many server threads' heaps would keep such blocks for good.
    static const bool largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, 1024 * 1024) == 1;
    Q_UNUSED(largeBlocksMapped);
    m_impl->handler = std::move(handler);
    m_impl->secure = tls.has_value();
    const size_t maxBody = size_t(limits.maxBody);
    HttpConnections::Limits connection;
    connection.read = std::chrono::seconds(limits.readTimeoutSeconds);
    connection.write = std::chrono::seconds(limits.writeTimeoutSeconds);
    connection.keepAlive = connection.read;
    connection.request = std::chrono::seconds(limits.requestSeconds);
    // Room for the request line and headers besides the body.
    connection.requestBytes = maxBody + 64 * 1024;
    m_impl->server = tls ? std::make_unique<HttpConnections>(
                               connection, QFile::encodeName(tls->certFile).toStdString(),
                               QFile::encodeName(tls->keyFile).toStdString())
                         : std::make_unique<HttpConnections>(connection);
    httplib::Server& s = *m_impl->server;
    s.set_payload_max_length(maxBody);
    // The library's own timeouts of every accepted socket, as a further bound on each wait.
    s.set_read_timeout(limits.readTimeoutSeconds, 0);
    s.set_write_timeout(limits.writeTimeoutSeconds, 0);
    const int threads = limits.threads + limits.streams;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    Impl* impl = m_impl.get();
    auto route = [impl](const httplib::Request& req, httplib::Response& res, std::string body) {
        const HttpResponse response = impl->handler(requestOf(req, impl->secure, std::move(body)));
        // The library would compress a stream and hold its events back until a block fills;
        // the request it decides by is its own local object, not a constant.
        if (response.stream)
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        answer(response, res);
    };
    // A body announced past the limit is refused before any of it is read.
    s.set_pre_routing_handler([maxBody](const httplib::Request& req, httplib::Response& res) {
        const std::string length = req.get_header_value("Content-Length");
        char* end = nullptr;
        const unsigned long long announced = std::strtoull(length.c_str(), &end, 10);
        if (length.empty() || (end && *end == '\0' && announced <= maxBody))
            return httplib::Server::HandlerResponse::Unhandled;
        refuseTooLarge(res);
        return httplib::Server::HandlerResponse::Handled;
    });
    s.Get(".*", [route](const httplib::Request& req, httplib::Response& res) {
        route(req, res, std::string());
    });
    // A body not announced (in chunks, or until the client closes) is read here, up to the
    // limit: past it the request is refused and the rest never read.
    s.Post(".*", [route, maxBody](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& read) {
        // A form is no call of the page's: it is passed on without its body and refused there.
        if (req.is_multipart_form_data()) {
            HttpConnections::closeAfterAnswer();
            return route(req, res, std::string());
        }
        std::string body;
        bool tooLarge = false;
        const bool whole = read([&](const char* data, size_t n) {
            tooLarge = body.size() + n > maxBody;
            if (!tooLarge)
                body.append(data, n);
            return !tooLarge;
        });
        if (tooLarge)
            return refuseTooLarge(res);
        if (!whole) { // the client stopped or went: nothing of it is acted on
            res.status = 400;
            return HttpConnections::closeAfterAnswer();
        }
        route(req, res, std::move(body));
    });
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("{\"error\":\"服务器内部错误\"}", "application/json; charset=utf-8");
        });
}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::listen(const QString& address, quint16 port, QString* error) {
    httplib::Server& s = *m_impl->server;
    if (!s.is_valid()) {
        *error = QStringLiteral("网页证书或私钥无法载入。");
        return false;
    }
    const std::string host = address.toStdString();
    int bound = port;
    if (port == 0)
        bound = s.bind_to_any_port(host);
    else if (!s.bind_to_port(host, port))
        bound = -1;
    if (bound <= 0) {
        *error = QStringLiteral("无法在 %1 端口 %2 上监听（地址无效或端口已被占用）。")
                     .arg(address)
                     .arg(port);
        return false;
    }
    m_port = quint16(bound);
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server->listen_after_bind(); });
    // The library's stop does nothing until its loop runs: a close right after this must not
    // be lost.
    for (int i = 0; i < 2000 && !s.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    return true;
}

void HttpServer::close() {
    if (!m_impl->thread.joinable() || m_impl->closed)
        return;
    m_impl->closed = true;
    m_impl->server->stop();
}

void HttpServer::stop() {
    if (!m_impl->thread.joinable())
        return;
    close();
    m_impl->thread.join();
}
