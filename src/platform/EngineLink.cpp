#include "platform/EngineLink.h"

#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QRemoteObjectDynamicReplica>
#include <QRemoteObjectHost>
#include <QRemoteObjectNode>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {

const QString kSharedName = QStringLiteral("Engine");

QUrl socketUrl(const QString& dataFolder) {
    return QUrl(QStringLiteral("local:") + EngineServer::socketPathFor(dataFolder));
}

} // namespace

EngineServer::EngineServer(QObject* parent) : QObject(parent) {}

EngineServer::~EngineServer() {
    if (m_host)
        QLocalServer::removeServer(m_path);
}

QString EngineServer::socketPathFor(const QString& dataFolder) {
    // The user's runtime folder is the user's alone (0700, checked by Qt), so nobody else can
    // reach a socket inside it.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(SingleInstance::serverNameFor(dataFolder) +
                                 QStringLiteral(".engine"));
}

bool EngineServer::listen(const QString& dataFolder, QObject* shared, QString* error) {
    m_path = socketPathFor(dataFolder);
    const QFileInfo folder(QFileInfo(m_path).absolutePath());
    if (!folder.isDir() || folder.ownerId() != ::geteuid() ||
        (folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther))) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder").arg(folder.absoluteFilePath());
        return false;
    }
    // The caller holds the data folder's lock, so a socket at that path is left from a crash.
    QLocalServer::removeServer(m_path);
    m_host = std::make_unique<QRemoteObjectHost>(socketUrl(dataFolder));
    if (m_host->lastError() != QRemoteObjectNode::NoError ||
        !m_host->enableRemoting(shared, shared->objectName())) {
        if (error)
            *error = QStringLiteral("cannot listen on %1 (error %2)")
                         .arg(m_path)
                         .arg(static_cast<int>(m_host->lastError()));
        m_host.reset();
        return false;
    }
    return true;
}

EngineClient::EngineClient(QObject* parent)
    : QObject(parent), m_node(std::make_unique<QRemoteObjectNode>()) {}

EngineClient::~EngineClient() {
    m_replica.reset();
    m_node.reset();
}

bool EngineClient::connectTo(const QString& dataFolder, int timeoutMs, QString* error) {
    if (!QFileInfo::exists(EngineServer::socketPathFor(dataFolder))) {
        if (error)
            *error = QStringLiteral("no engine socket");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (!m_node->connectToNode(socketUrl(dataFolder))) {
        if (error)
            *error = QStringLiteral("cannot connect");
        return false;
    }
    m_replica.reset(m_node->acquireDynamic(kSharedName));
    if (!m_replica->waitForSource(std::max<qint64>(1, timeoutMs - clock.elapsed()))) {
        if (error)
            *error = QStringLiteral("no answer from the engine");
        m_replica.reset();
        return false;
    }
    return true;
}

QVariant EngineClient::property(const char* name) const {
    return m_replica ? m_replica->property(name) : QVariant();
}

bool EngineClient::invoke(const char* slot, const QVariant& argument) {
    if (!m_replica || !m_replica->isInitialized())
        return false;
    if (!argument.isValid())
        return QMetaObject::invokeMethod(m_replica.get(), slot);
    return QMetaObject::invokeMethod(m_replica.get(), slot, Q_ARG(int, argument.toInt()));
}
