#include "platform/EngineLink.h"

#include "platform/EngineInterface.h"
#include "platform/FrameGuard.h"
#include "platform/PrivateSocket.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QRemoteObjectHost>
#include <QRemoteObjectNode>
#include <QUrl>
#include <QtROIoDeviceBase>

namespace {

const QString kSharedName = QStringLiteral("Engine");

} // namespace

EngineServer::EngineServer(QObject* parent) : QObject(parent) {}

EngineServer::~EngineServer() = default;

QString EngineServer::socketPathFor(const QString& dataFolder, QString* error) {
    const QString folder = PrivateRuntimeFolder(error);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(SingleInstance::serverNameFor(dataFolder) +
                                 QStringLiteral(".engine"));
}

bool EngineServer::listen(const QString& dataFolder, QObject* shared, QString* error) {
    const QString path = socketPathFor(dataFolder, error);
    if (path.isEmpty())
        return false;
    // The host takes connections our listener accepted and checked; its address only names it.
    m_host = std::make_unique<QRemoteObjectHost>(QUrl(QStringLiteral("tpm-engine:local")), QUrl(),
                                                 QRemoteObjectHost::AllowExternalRegistration);
    if (!m_host->enableRemoting(shared, shared->objectName())) {
        if (error)
            *error = QStringLiteral("cannot share the engine (error %1)")
                         .arg(static_cast<int>(m_host->lastError()));
        m_host.reset();
        return false;
    }
    m_listener = new PrivateListener(this);
    if (!m_listener->listen(path, error)) {
        delete m_listener;
        m_listener = nullptr;
        m_host.reset();
        return false;
    }
    connect(m_listener, &PrivateListener::newConnection, this, [this](QLocalSocket* socket) {
        auto* guard = new FrameGuard(socket, kMaxFrameBytes, m_listener);
        m_host->addHostSideConnection(guard);
        // The host wraps the device in an object of its own, which (Qt 6.4) never learns that
        // the device's connection ended and keeps writing to it. It is told here, and owns the
        // guard from then on, so the guard lives exactly as long as the wrapper.
        const auto wrappers = m_host->findChildren<QtROIoDeviceBase*>(Qt::FindDirectChildrenOnly);
        for (QtROIoDeviceBase* wrapper : wrappers) {
            if (wrapper->connection() != guard)
                continue;
            connect(guard, &FrameGuard::disconnected, wrapper, [guard, wrapper] {
                guard->setParent(wrapper);
                emit wrapper->disconnected();
            });
        }
    });
    return true;
}

EngineClient::EngineClient(QObject* parent)
    : QObject(parent), m_node(std::make_unique<QRemoteObjectNode>()) {}

EngineClient::~EngineClient() {
    m_replica.reset();
    m_node.reset();
}

bool EngineClient::connectTo(const QString& dataFolder, int timeoutMs, QString* error) {
    const QString path = EngineServer::socketPathFor(dataFolder, error);
    if (path.isEmpty())
        return false;
    bool exists = false;
    const QString refusal = SocketRefusal(path, &exists);
    if (!exists) {
        if (error)
            *error = QStringLiteral("no engine socket");
        return false;
    }
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // The folder is this user's and private, so the socket checked in it stays ours. The node
    // connects by itself (not through a device of ours), so that it notices a lost engine, marks
    // the copy suspect and connects again when the engine is back.
    if (!m_node->connectToNode(QUrl(QStringLiteral("local:") + path))) {
        if (error)
            *error = QStringLiteral("cannot connect");
        return false;
    }
    m_replica.reset(m_node->acquire<EngineReplica>(kSharedName));
    if (!m_replica->waitForSource(std::max<qint64>(1, timeoutMs - clock.elapsed()))) {
        if (error)
            *error = QStringLiteral("no answer from the engine");
        m_replica.reset();
        return false;
    }
    return true;
}

EngineReplica* EngineClient::live() const {
    return m_replica && m_replica->isInitialized() ? m_replica.get() : nullptr;
}
