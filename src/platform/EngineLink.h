#pragma once

#include <QObject>
#include <QString>

#include <memory>

class EngineReplica;
class PrivateListener;
class QRemoteObjectHost;
class QRemoteObjectNode;

// The local socket on which a running engine shares its state with the status command and with
// windows that attach to it. The socket lies in the user's runtime folder; the folder, the
// socket and the process behind it must all be this user's (see PrivateSocket.h), on both ends.
class EngineServer : public QObject {
    Q_OBJECT
public:
    explicit EngineServer(QObject* parent = nullptr);
    ~EngineServer() override;

    // The longest frame a client may send; a connection announcing more is closed.
    static constexpr qint64 kMaxFrameBytes = 4 * 1024 * 1024;

    // Listens on the socket of the data folder and shares the object under its objectName;
    // false with the reason when it cannot.
    bool listen(const QString& dataFolder, QObject* shared, QString* error);

    // The socket of an engine on a data folder; empty with *error (when given) when the runtime
    // folder is not this user's private folder.
    static QString socketPathFor(const QString& dataFolder, QString* error = nullptr);

private:
    std::unique_ptr<QRemoteObjectHost> m_host;
    PrivateListener* m_listener = nullptr;
};

// A connection to the engine running on a data folder, holding a live copy of its shared object
// (the typed replica of EngineInterface.rep).
class EngineClient : public QObject {
    Q_OBJECT
public:
    explicit EngineClient(QObject* parent = nullptr);
    ~EngineClient() override;

    // Connects and waits until the engine's state has arrived; false with the reason when no
    // engine answers within the time.
    bool connectTo(const QString& dataFolder, int timeoutMs, QString* error);

    // The live copy: the engine's values, their signals and its commands; null before a
    // connection succeeded.
    EngineReplica* replica() const { return m_replica.get(); }
    // The live copy while it holds the engine's state, else null: commands sent to it reach the
    // engine.
    EngineReplica* live() const;

private:
    std::unique_ptr<QRemoteObjectNode> m_node;
    std::unique_ptr<EngineReplica> m_replica;
};
