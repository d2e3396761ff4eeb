#pragma once

#include <QString>
#include <QtGlobal>

// What the player logic needs of a media player. The SDL implementation lives in the platform
// layer; tests use a fake. All calls come from the UI thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Names the file for the next open; changes nothing that plays.
    virtual void setFileName(const QString& fileName) = 0;
    virtual QString fileName() const = 0;
    // Opens the named file, first closing whatever was open. False with a user-readable
    // reason when the file cannot be opened or played (missing, empty, not MP3, no device).
    virtual bool open(QString* error) = 0;
    // Starts from the current position and returns at once.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Stops the sound and releases the file (the device is released later, after a rest).
    virtual void close() = 0;
    virtual bool isPaused() const = 0;
    // True while music is playing or paused.
    virtual bool isOpen() const = 0;
    // True length of the opened file in milliseconds (0 when nothing is open).
    virtual qint64 lengthMs() const = 0;

    // The two channel volumes as one value: left in the low 16 bits, right in the high 16 bits.
    virtual quint32 volume() const = 0;
    virtual void setVolume(quint32 value) = 0;

    // Decodes a file ahead of its start second, opening the sound device if it rests, so that
    // the start is only the play call.
    virtual void preload(const QString& fileName) = 0;

    // Whether a file holds music that this output can play, without playing it (checks made
    // ahead of a plan's second); false with a user-readable reason.
    virtual bool checkMusic(const QString& fileName, QString* error) = 0;

    // Whether the sound device is open; tries to open it again when it is not. When it
    // cannot be opened, *error says why.
    virtual bool ensureDevice(QString* error) = 0;
};
