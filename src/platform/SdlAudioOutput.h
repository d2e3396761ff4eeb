#pragma once

#include "core/playback/AudioOutput.h"

#include <QHash>
#include <QList>
#include <QTimer>
#include <functional>

typedef struct _Mix_Music Mix_Music;
struct SDL_RWops;

// The audio output on SDL2_mixer: MP3 files play once through the default sound device, the
// two channel volumes are a panning effect on the final mix, and lengths come from libmpg123.
//
// SDL_mixer keeps its state in globals, so at most one object of this class may hold the device
// at a time; a second one fails ensureDevice() until the first is destroyed. The device is opened
// when music is loaded (the preload ahead of a plan, or an open) and rests again after a minute
// with no music open (setIdleReleaseMs), so an idle program holds no sound device; close() only
// releases the music.
//
// After the music runs out by itself, isOpen() stays true (the file is still open, as a media
// player in its stopped mode), isPaused() and isPlaying() are false, and play() does nothing
// until the next open(); close() releases it.
class SdlAudioOutput final : public AudioOutput {
public:
    // Receives the interleaved stereo 16-bit samples of every buffer handed to the device, after
    // the channel volumes were applied. It runs on SDL's audio thread while SDL holds the device
    // lock: it must be quick, must not call back into this object, and must not block on the UI
    // thread. setPostMixObserver() waits for a running call to finish before it returns, so the
    // old observer is never called after that.
    using PostMixObserver = std::function<void(const qint16* samples, int sampleCount)>;

    SdlAudioOutput();
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    void setFileName(const QString& fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    bool open(QString* error) override;
    void play() override;
    void pause() override;
    void resume() override;
    void close() override;
    bool isPaused() const override;
    bool isOpen() const override { return m_music != nullptr; }
    qint64 lengthMs() const override { return m_music ? m_lengthMs : 0; }

    quint32 volume() const override { return m_volume; }
    void setVolume(quint32 value) override;

    void preload(const QString& fileName) override;
    bool checkMusic(const QString& fileName, QString* error) override;
    bool ensureDevice(QString* error) override;

    // True while the opened music sounds: played, not paused, not yet run out.
    bool isPlaying() const;
    // Whether the sound device is held now (without trying to open it).
    bool isDeviceOpen() const { return m_deviceOpen; }
    // How long the device stays open with no music open before it is released.
    void setIdleReleaseMs(int ms) { m_idleTimer.setInterval(ms); }
    int idleReleaseMs() const { return m_idleTimer.interval(); }
    // Replaces the observer; an empty function removes it.
    void setPostMixObserver(PostMixObserver observer);

private:
    struct Loaded {
        QString fileName;
        Mix_Music* music = nullptr;
        qint64 lengthMs = 0;
    };

    // Loads a file for playing by its content (MP3, or WAV, Ogg or FLAC whatever its name);
    // false with a reason when it holds no playable sound, is no regular file or takes longer
    // than kMusicReadLimitMs to read.
    static bool load(const QString& fileName, Loaded* loaded, QString* error);
    // The load itself, on the calling thread.
    static bool loadNow(const QString& fileName, Loaded* loaded, QString* error);
    // A WAV, Ogg or FLAC stream; takes the file over.
    static bool loadContainer(const QString& fileName, SDL_RWops* file, Loaded* loaded,
                              QString* error);
    bool openDevice(QString* error);
    void closeDevice();
    bool deviceLost();
    void applyVolume();
    void installPostMix();
    void dropPreloaded();
    // Starts the rest period anew; the device is released when it runs out with no music open.
    void keepDevice();
    void releaseIfIdle();
    static void postMix(void* self, unsigned char* stream, int length);

    QString m_fileName;
    Mix_Music* m_music = nullptr;
    qint64 m_lengthMs = 0;
    bool m_started = false;
    bool m_deviceOpen = false;
    bool m_ownsDevice = false;
    quint32 m_volume = 0xFFFFFFFFu;
    QList<Loaded> m_preloaded; // oldest first
    // What checkMusic() found for each file, with the file's identity, size and time then.
    struct Verdict {
        QString stamp;
        bool ok = false;
        QString error;
    };
    QHash<QString, Verdict> m_verdicts;
    PostMixObserver m_observer;
    QTimer m_idleTimer;
};
