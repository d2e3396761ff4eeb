#include "platform/web/HttpServer.h"

#include <httplib.h>

#include <QFile>

#include <chrono>
#include <cstdlib>
#include <thread>

struct HttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    Handler handler;
    bool secure = false;
    bool closed = false;
};

namespace {

HttpRequest requestOf(const httplib::Request& in, bool secure) {
    HttpRequest out;
    out.secure = secure;
    out.method = QByteArray::fromStdString(in.method);
    out.path = QString::fromUtf8(QByteArray::fromStdString(in.path));
    for (const auto& [name, value] : in.headers)
        out.headers.insert(QByteArray::fromStdString(name).toLower(),
                           QByteArray::fromStdString(value));
    for (const auto& [name, value] : in.params)
        out.query.insert(QString::fromStdString(name), QString::fromStdString(value));
    out.body = QByteArray::fromStdString(in.body);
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

} // namespace

HttpServer::HttpServer(Handler handler, Limits limits, const std::optional<Tls>& tls)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->handler = std::move(handler);
    m_impl->secure = tls.has_value();
    if (tls)
        m_impl->server =
            std::make_unique<httplib::SSLServer>(QFile::encodeName(tls->certFile).constData(),
                                                 QFile::encodeName(tls->keyFile).constData());
    else
        m_impl->server = std::make_unique<httplib::Server>();
    httplib::Server& s = *m_impl->server;
    s.set_payload_max_length(size_t(limits.maxBody));
    s.set_read_timeout(limits.readTimeoutSeconds, 0);
    s.set_write_timeout(limits.writeTimeoutSeconds, 0);
    s.set_keep_alive_timeout(limits.readTimeoutSeconds);
    const int threads = limits.threads;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    Impl* impl = m_impl.get();
    auto route = [impl](const httplib::Request& req, httplib::Response& res) {
        const HttpResponse response = impl->handler(requestOf(req, impl->secure));
        // The library would compress a stream and hold its events back until a block fills;
        // the request it decides by is its own local object, not a constant.
        if (response.stream)
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        answer(response, res);
    };
    // A body announced past the limit is refused before any of it is read.
    const size_t maxBody = size_t(limits.maxBody);
    s.set_pre_routing_handler([maxBody](const httplib::Request& req, httplib::Response& res) {
        const std::string length = req.get_header_value("Content-Length");
        char* end = nullptr;
        const unsigned long long announced = std::strtoull(length.c_str(), &end, 10);
        if (length.empty() || (end && *end == '\0' && announced <= maxBody))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 413;
        res.set_header("Connection", "close");
        res.set_content("{\"error\":\"请求内容过大。\"}", "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    s.Get(".*", route);
    s.Post(".*", route);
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
