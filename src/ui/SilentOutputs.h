#pragma once

#include "core/playback/AudioOutput.h"
#include "core/schedule/PowerControl.h"

// The sound and power of a window attached to an engine in another process: that engine plays
// and shuts down; the window's own engine never runs, so nothing here may touch the device or
// the computer.
class SilentAudioOutput : public AudioOutput {
public:
    void setFileName(const QString& fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    bool open(QString* error) override {
        if (error)
            *error = QStringLiteral("此窗口连接到后台运行的程序，声音由它播放");
        return false;
    }
    void play() override {}
    void pause() override {}
    void resume() override {}
    void close() override {}
    bool isPaused() const override { return false; }
    bool isOpen() const override { return false; }
    qint64 lengthMs() const override { return 0; }
    quint32 volume() const override { return m_volume; }
    void setVolume(quint32 value) override { m_volume = value; }
    void preload(const QString&) override {}
    bool checkMusic(const QString&, QString*) override { return true; } // checked where it plays
    bool ensureDevice(QString*) override { return true; }

private:
    QString m_fileName;
    quint32 m_volume = 0;
};

class NoPowerControl : public PowerControl {
public:
    void shutdown() override {}
    void restart() override {}
    void abort() override {}
};
