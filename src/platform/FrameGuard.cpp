/*
 * Wraps a client socket as the sequential device that the remote-object host reads. pull() drains
 * the socket and counts frame boundaries: four length bytes, then that many body bytes. It queues
 * the data in m_in for readData, and writes go straight to the socket. A length over the limit
 * aborts the socket and drops everything queued.
 */
#include "platform/FrameGuard.h"

#include <QLocalSocket>
#include <QtEndian>

#include <cstring>

FrameGuard::FrameGuard(QLocalSocket* socket, qint64 maxFrameBytes, QObject* parent)
    : QIODevice(parent), m_socket(socket), m_maxFrame(maxFrameBytes) {
    socket->setParent(this);
    // Unbuffered keeps QIODevice from holding data of its own, so bytesAvailable is mostly m_in.
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    connect(socket, &QLocalSocket::readyRead, this, &FrameGuard::pull);
    connect(socket, &QLocalSocket::bytesWritten, this, &FrameGuard::bytesWritten);
    connect(socket, &QLocalSocket::disconnected, this, &FrameGuard::finish);
}

// Both the refused-frame path and the socket's disconnected signal end here, so the flag makes it
// emit only once.
void FrameGuard::finish() {
    if (m_finished)
        return;
    m_finished = true;
    QIODevice::close();
    emit disconnected();
}

qint64 FrameGuard::bytesAvailable() const {
    return m_in.size() + QIODevice::bytesAvailable();
}

qint64 FrameGuard::bytesToWrite() const {
    return m_socket->bytesToWrite();
}

void FrameGuard::close() {
    QIODevice::close();
    m_socket->disconnectFromServer();
}

qint64 FrameGuard::readData(char* data, qint64 maxSize) {
    const qint64 n = qMin<qint64>(maxSize, m_in.size());
    std::memcpy(data, m_in.constData(), size_t(n));
    m_in.remove(0, n);
    return n;
}

qint64 FrameGuard::writeData(const char* data, qint64 size) {
    return m_socket->write(data, size);
}

void FrameGuard::pull() {
    const QByteArray chunk = m_socket->readAll();
    for (qsizetype at = 0; at < chunk.size();) {
        if (m_bodyLeft > 0) {
            // Body bytes are only counted. For example, a header announcing 16 bytes followed by a
            // 10-byte chunk leaves 6 to skip, and the byte after those starts the next header.
            const qint64 take = qMin<qint64>(m_bodyLeft, chunk.size() - at);
            m_bodyLeft -= take;
            at += take;
            continue;
        }
        m_header.append(chunk.at(at++));
        if (m_header.size() < 4)
            continue;
        // The length comes first, in little-endian byte order (the remote-object codec's).
        m_bodyLeft = qFromLittleEndian<quint32>(m_header.constData());
        m_header.clear();
        if (m_bodyLeft > m_maxFrame) {
            // Nothing of it is kept; the host never sees the frame.
            m_in.clear();
            m_socket->abort();
            finish();
            return;
        }
    }
    // The chunk is appended whole only after every length in it passed, so the host never gets
    // part of a refused frame.
    m_in.append(chunk);
    if (!m_in.isEmpty())
        emit readyRead();
}
