/*
 * A test double for AudioOutput that plays nothing. open succeeds only while deviceOk is set and
 * the current file name is a key of the public lengths table, whose value then becomes lengthMs.
 * play, pause, resume, open and checkMusic each append to calls, so a test can assert their order,
 * while preload only collects names. close resets the open and paused flags, the length and
 * opened.
 */
#pragma once

#include "core/playback/AudioOutput.h"

#include <QHash>
#include <QStringList>

#include <functional>

// An audio output that plays nothing: lengths come from a table set by the test, files not in
// the table fail to open, and every call is recorded.
class FakeAudioOutput : public AudioOutput {
public:
    void setFileName(const QString& f) override { m_name = f; }
    QString fileName() const override { return m_name; }
    bool open(QString* error) override {
        calls << QStringLiteral("open:") + m_name;
        // Closing first means a failed open leaves the output closed, with length 0 and opened
        // empty, rather than still holding the previous file.
        close();
        if (!deviceOk) {
            if (error)
                *error = QStringLiteral("无法打开声音设备：no sound device");
            return false;
        }
        if (!lengths.contains(m_name)) {
            if (error)
                *error = QStringLiteral("cannot open ") + m_name;
            return false;
        }
        m_open = true;
        m_length = lengths.value(m_name);
        opened = m_name;
        return true;
    }
    void play() override {
        calls << QStringLiteral("play");
        // The hook runs before the paused flag is cleared, and it runs even when nothing is open.
        if (onPlay)
            onPlay();
        if (m_open)
            m_paused = false;
    }
    void pause() override {
        calls << QStringLiteral("pause");
        if (m_open)
            m_paused = true;
    }
    void resume() override {
        calls << QStringLiteral("resume");
        // Cleared even while closed; isPaused still reports false then, because it also requires
        // an open file.
        m_paused = false;
    }
    void close() override {
        m_open = false;
        m_paused = false;
        m_length = 0;
        opened.clear();
    }
    bool isPaused() const override { return m_open && m_paused; }
    bool isOpen() const override { return m_open; }
    qint64 lengthMs() const override { return m_length; }
    quint32 volume() const override { return m_volume; }
    void setVolume(quint32 v) override { m_volume = v; }
    void preload(const QString& f) override { preloaded << f; }
    // Consults only the lengths table, not deviceOk, so a file can pass this check while open
    // fails for the device.
    bool checkMusic(const QString& f, QString* error) override {
        calls << QStringLiteral("check:") + f;
        if (lengths.contains(f))
            return true;
        if (error)
            *error = QStringLiteral("cannot open ") + f;
        return false;
    }
    bool ensureDevice(QString* error) override {
        if (!deviceOk && error)
            *error = QStringLiteral("无法打开声音设备：no sound device");
        return deviceOk;
    }

    QHash<QString, qint64> lengths; // file -> length in ms
    QStringList calls, preloaded;
    std::function<void()> onPlay; // called as the music starts
    QString opened;
    bool deviceOk = true;

private:
    QString m_name;
    bool m_open = false, m_paused = false;
    qint64 m_length = 0;
    quint32 m_volume = 0xFFFFFFFFu;
};
