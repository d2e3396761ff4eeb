#pragma once

#include <QIODevice>

class QLocalSocket;

// Stands between a client's socket and the remote-object host, which reads frames of a 32-bit
// length and that many bytes and keeps everything until a frame is whole. A client announcing a
// huge frame would make the engine hold gigabytes; here every frame's length is read as it
// arrives, and a connection that announces more than `maxFrameBytes` is closed at once.
class FrameGuard : public QIODevice {
    Q_OBJECT
public:
    // Takes the socket over (it becomes a child of the guard).
    FrameGuard(QLocalSocket* socket, qint64 maxFrameBytes, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    void close() override;

signals:
    // The connection ended; also after a refused frame. The guard stays until its owner
    // deletes it (the host may still hold it).
    void disconnected();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void pull();
    void finish();

    QLocalSocket* m_socket;
    const qint64 m_maxFrame;
    QByteArray m_in;       // what arrived and the host has not read yet
    QByteArray m_header;   // the length bytes of the next frame, while incomplete
    qint64 m_bodyLeft = 0; // bytes of the current frame still to come
    bool m_finished = false;
};
