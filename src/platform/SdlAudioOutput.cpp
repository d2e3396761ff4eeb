#include "platform/SdlAudioOutput.h"

#include "core/storage/Settings.h"
#include "platform/MusicFile.h"
#include "platform/MusicLength.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtDebug>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// About 5.8 ms a buffer. A plan's music starts sounding with the first buffer the device asks
// for after the play call, so the start delay is the scheduler's margin past the second plus up
// to one buffer period. Measured with bench_start_delay on the dummy driver (median / max):
// 2048 frames 23 / 49 ms, 1024 frames 18 / 27 ms, 512 frames 10 / 15 ms, 256 frames 6 / 9 ms;
// only 256 keeps the median under 10 ms and the maximum under 25 ms with a margin.
constexpr int kBufferFrames = 256;

// A sound card that crackles with such short buffers can be given longer ones in the settings
// file (see Settings::audioBufferFrames).
int bufferFrames() {
    return ReadSettings().audioBufferFrames.value_or(kBufferFrames);
}
constexpr int kMaxPreloaded = 2;
// An open device keeps SDL's audio thread mixing silence; a minute without music releases it.
// The scheduler preloads a plan's music a few seconds ahead, which opens the device again in
// time for a sleeping sound server to wake.
constexpr int kIdleReleaseMs = 60000;

// SDL_mixer's state is global; this is the object that holds the device.
SdlAudioOutput* s_deviceOwner = nullptr;

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

QString sdlError() {
    return QString::fromUtf8(SDL_GetError());
}

// Moves the stream past the ID3v2 tags at its start. SDL_mixer 2.6.2 copies a title, artist,
// album or copyright frame with the size the frame declares, not the bytes it read, and so
// reads past its buffer (and crashes) on a damaged tag. The decoder skips these tags anyway,
// and SDL_mixer takes the current position as the start of the file.
void skipId3v2Tags(SDL_RWops* file) {
    Sint64 pos = 0;
    for (;;) {
        Uint8 h[10];
        if (SDL_RWseek(file, pos, RW_SEEK_SET) < 0 || SDL_RWread(file, h, 1, sizeof h) != sizeof h)
            break;
        if (SDL_memcmp(h, "ID3", 3) != 0 || h[3] == 0xff || h[4] == 0xff ||
            ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
            break;
        const Sint64 body =
            (Sint64(h[6]) << 21) | (Sint64(h[7]) << 14) | (Sint64(h[8]) << 7) | h[9];
        pos += 10 + body + ((h[5] & 0x10) ? 10 : 0); // header, body, footer
    }
    SDL_RWseek(file, pos, RW_SEEK_SET);
}

// True when the bytes at the file's current position start a WAV, Ogg or FLAC stream, which
// SDL_mixer recognises and measures exactly; the position is kept. Anything else is taken for
// MPEG audio and must pass libmpg123's scan.
bool isContainerFormat(SDL_RWops* file) {
    const Sint64 pos = SDL_RWtell(file);
    Uint8 h[12] = {};
    const bool read = SDL_RWread(file, h, 1, sizeof h) == sizeof h;
    SDL_RWseek(file, pos, RW_SEEK_SET);
    if (!read)
        return false;
    return (SDL_memcmp(h, "RIFF", 4) == 0 && SDL_memcmp(h + 8, "WAVE", 4) == 0) ||
           SDL_memcmp(h, "OggS", 4) == 0 || SDL_memcmp(h, "fLaC", 4) == 0;
}

// A stream over a regular file, opened without blocking on a FIFO or device (see MusicFile.h).
SDL_RWops* openForReading(const QString& fileName, QString* error) {
    const int fd = OpenRegularFile(fileName, error);
    if (fd < 0)
        return nullptr;
    FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        setError(error,
                 QStringLiteral("无法读取音乐文件：%1").arg(QDir::toNativeSeparators(fileName)));
        return nullptr;
    }
    SDL_RWops* file = SDL_RWFromFP(stream, SDL_TRUE);
    if (!file) {
        std::fclose(stream);
        setError(error, QStringLiteral("无法读取音乐文件：%1（%2）")
                            .arg(QDir::toNativeSeparators(fileName), sdlError()));
    }
    return file;
}

// The file's identity, size and modification time; empty when it cannot be read.
QString fileStamp(const QString& fileName) {
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(st.st_dev)
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec);
}

} // namespace

SdlAudioOutput::SdlAudioOutput() {
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleReleaseMs);
    QObject::connect(&m_idleTimer, &QTimer::timeout, &m_idleTimer, [this] { releaseIfIdle(); });
}

SdlAudioOutput::~SdlAudioOutput() {
    close();
    dropPreloaded();
    closeDevice();
}

bool SdlAudioOutput::load(const QString& fileName, Loaded* loaded, QString* error) {
    // Read on a thread of its own: a file that hangs (a hung network mount) holds that thread,
    // never the timers.
    struct Result {
        bool ok = false;
        Loaded loaded;
        QString error;
    };
    auto result = std::make_shared<Result>();
    const bool finished = RunWithTimeLimit(
        fileName,
        [result, fileName] { result->ok = loadNow(fileName, &result->loaded, &result->error); },
        [result] {
            if (result->ok)
                Mix_FreeMusic(result->loaded.music);
        },
        kMusicReadLimitMs, error);
    if (!finished)
        return false;
    if (!result->ok) {
        setError(error, result->error);
        return false;
    }
    *loaded = result->loaded;
    return true;
}

bool SdlAudioOutput::loadNow(const QString& fileName, Loaded* loaded, QString* error) {
    // Music is opened by what it holds, not by its name: a WAV, Ogg or FLAC file named .mp3
    // plays as what it is.
    SDL_RWops* file = openForReading(fileName, nullptr);
    if (file && isContainerFormat(file))
        return loadContainer(fileName, file, loaded, error);
    if (file)
        SDL_RWclose(file);

    // libmpg123 reads every frame first: it refuses what is not MPEG audio and gives the true
    // length, which SDL_mixer only estimates.
    const qint64 lengthMs = ScanMusicLengthMs(fileName, error);
    if (lengthMs <= 0)
        return false;
    file = openForReading(fileName, error);
    if (!file)
        return false;
    skipId3v2Tags(file);
    // Decoded as MP3, so that SDL_mixer plays exactly what libmpg123 measured.
    Mix_Music* music = Mix_LoadMUSType_RW(file, MUS_MP3, 1);
    if (!music) {
        setError(error, QStringLiteral("无法播放音乐文件：%1（%2）")
                            .arg(QDir::toNativeSeparators(fileName), sdlError()));
        return false;
    }
    *loaded = Loaded{fileName, music, lengthMs};
    return true;
}

bool SdlAudioOutput::loadContainer(const QString& fileName, SDL_RWops* file, Loaded* loaded,
                                   QString* error) {
    const QString shown = QDir::toNativeSeparators(fileName);
    // The library tells the type from the content; these formats carry their sample count, so
    // its duration is the true length.
    Mix_Music* music = Mix_LoadMUS_RW(file, 1);
    if (!music) {
        setError(error, QStringLiteral("无法播放音乐文件：%1（%2）").arg(shown, sdlError()));
        return false;
    }
    const qint64 lengthMs = qint64(Mix_MusicDuration(music) * 1000.0);
    if (lengthMs <= 0) {
        Mix_FreeMusic(music);
        setError(error, QStringLiteral("音乐文件中没有声音：%1").arg(shown));
        return false;
    }
    *loaded = Loaded{fileName, music, lengthMs};
    return true;
}

bool SdlAudioOutput::open(QString* error) {
    close();
    if (!ensureDevice(error))
        return false;
    for (qsizetype i = 0; i < m_preloaded.size(); ++i) {
        if (m_preloaded.at(i).fileName == m_fileName) {
            // Loaded ahead: the start needs no disk work. Each load is used once.
            const Loaded loaded = m_preloaded.takeAt(i);
            m_music = loaded.music;
            m_lengthMs = loaded.lengthMs;
            return true;
        }
    }
    Loaded loaded;
    if (!load(m_fileName, &loaded, error))
        return false;
    m_music = loaded.music;
    m_lengthMs = loaded.lengthMs;
    return true;
}

void SdlAudioOutput::play() {
    if (!m_music)
        return;
    if (!m_started) {
        if (Mix_PlayMusic(m_music, 1) != 0) {
            qWarning("SdlAudioOutput: cannot play %s: %s", qPrintable(m_fileName), SDL_GetError());
            return;
        }
        m_started = true;
    } else if (Mix_PausedMusic()) {
        Mix_ResumeMusic();
    }
    // Already sounding: play goes on from where it is. Run out: the position is the end.
}

void SdlAudioOutput::pause() {
    // Mix_PauseMusic sets a global flag even when nothing plays; only pause music that sounds.
    if (isPlaying())
        Mix_PauseMusic();
}

void SdlAudioOutput::resume() {
    if (isPaused())
        Mix_ResumeMusic();
}

void SdlAudioOutput::close() {
    if (!m_music)
        return;
    Mix_HaltMusic();
    Mix_FreeMusic(m_music);
    m_music = nullptr;
    m_lengthMs = 0;
    m_started = false;
    keepDevice(); // the rest is counted from the end of the music
}

bool SdlAudioOutput::isPaused() const {
    // Mix_PlayingMusic stays true while paused, so the pause flag is asked first.
    return m_music && m_started && Mix_PausedMusic() != 0;
}

bool SdlAudioOutput::isPlaying() const {
    return m_music && m_started && Mix_PausedMusic() == 0 && Mix_PlayingMusic() != 0;
}

void SdlAudioOutput::setVolume(quint32 value) {
    m_volume = value;
    if (m_deviceOpen)
        applyVolume();
}

void SdlAudioOutput::applyVolume() {
    // The high byte of each 16-bit channel value is the panning level 0..255; 255 on both sides
    // removes the effect, 128 halves the amplitude.
    const int left = int((m_volume & 0xFFFFu) >> 8);
    const int right = int(m_volume >> 24);
    if (Mix_SetPanning(MIX_CHANNEL_POST, Uint8(left), Uint8(right)) == 0)
        qWarning("SdlAudioOutput: cannot set the channel volumes: %s", SDL_GetError());
}

void SdlAudioOutput::preload(const QString& fileName) {
    if (fileName.isEmpty() || !ensureDevice(nullptr))
        return;
    for (const Loaded& loaded : std::as_const(m_preloaded)) {
        if (loaded.fileName == fileName)
            return;
    }
    Loaded loaded;
    // A file that cannot be loaded is not kept; its open() will report why.
    if (!load(fileName, &loaded, nullptr))
        return;
    if (m_preloaded.size() >= kMaxPreloaded)
        Mix_FreeMusic(m_preloaded.takeFirst().music);
    m_preloaded.append(loaded);
}

bool SdlAudioOutput::checkMusic(const QString& fileName, QString* error) {
    // The decoders need the open device; the file is loaded whole and dropped again.
    if (!ensureDevice(error))
        return false;
    // Its size and time are read with the check, off this thread (a hung mount holds the stat
    // too): a file that stays unchanged is decoded once.
    struct Result {
        QString stamp;
        bool decoded = false;
        bool ok = false;
        QString error;
    };
    auto result = std::make_shared<Result>();
    const QString known = m_verdicts.value(fileName).stamp;
    const bool finished = RunWithTimeLimit(
        fileName,
        [result, fileName, known] {
            result->stamp = fileStamp(fileName);
            if (!known.isEmpty() && known == result->stamp)
                return;
            result->decoded = true;
            Loaded loaded;
            result->ok = loadNow(fileName, &loaded, &result->error);
            if (result->ok)
                Mix_FreeMusic(loaded.music);
        },
        [] {}, kMusicReadLimitMs, error);
    if (!finished)
        return false;
    if (result->decoded)
        m_verdicts.insert(fileName, {result->stamp, result->ok, result->error});
    const Verdict verdict = m_verdicts.value(fileName);
    if (!verdict.ok)
        setError(error, verdict.error);
    return verdict.ok;
}

void SdlAudioOutput::dropPreloaded() {
    for (const Loaded& loaded : std::as_const(m_preloaded))
        Mix_FreeMusic(loaded.music);
    m_preloaded.clear();
}

void SdlAudioOutput::keepDevice() {
    if (m_deviceOpen)
        m_idleTimer.start();
}

void SdlAudioOutput::releaseIfIdle() {
    if (!m_deviceOpen)
        return;
    // Music that is open (playing, paused or run out and not yet closed) holds the device.
    if (m_music) {
        m_idleTimer.start();
        return;
    }
    // Loads made ahead belong to the device; a plan whose load was dropped loads at its start.
    dropPreloaded();
    closeDevice();
}

bool SdlAudioOutput::ensureDevice(QString* error) {
    if (m_deviceOpen) {
        if (!deviceLost()) {
            keepDevice();
            return true;
        }
        // The music and the loads ahead belong to the lost device; start over.
        qWarning("SdlAudioOutput: the sound device was lost, opening it again");
        close();
        dropPreloaded();
        closeDevice();
    }
    return openDevice(error);
}

bool SdlAudioOutput::openDevice(QString* error) {
    if (s_deviceOwner && s_deviceOwner != this) {
        setError(error, QStringLiteral("无法打开声音设备：另一个播放器正在使用它。"));
        return false;
    }
    // SDL would otherwise catch SIGINT and SIGTERM and turn them into events nobody reads,
    // so the program could no longer be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const QString appName = QCoreApplication::applicationName();
    if (!appName.isEmpty())
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName.toUtf8().constData());
    // Initialised afresh on every try, so that SDL chooses its driver again (the sound server
    // may have started since the last try).
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        setError(error, QStringLiteral("无法打开声音设备：%1").arg(sdlError()));
        return false;
    }
    SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        setError(error, QStringLiteral("无法播放 MP3：%1").arg(sdlError()));
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // No format changes allowed: SDL converts to whatever the device wants, so the mix (and the
    // post-mix observer) always sees 44.1 kHz interleaved stereo S16.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, bufferFrames(), nullptr, 0) != 0) {
        setError(error, QStringLiteral("无法打开声音设备：%1").arg(sdlError()));
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_FlushEvent(SDL_AUDIODEVICEREMOVED);
    m_deviceOpen = true;
    s_deviceOwner = this;
    // Effects and the post-mix hook go with the closed device: set them on every opening.
    applyVolume();
    installPostMix();
    keepDevice();
    return true;
}

void SdlAudioOutput::closeDevice() {
    if (!m_deviceOpen)
        return;
    m_idleTimer.stop();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_deviceOpen = false;
    s_deviceOwner = nullptr;
}

bool SdlAudioOutput::deviceLost() {
    // SDL reports a vanished output device (unplugged, sound server gone) as an event; this
    // object opens the only output device of the process, so any such event means it.
    bool lost = false;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED) >
           0) {
        if (!event.adevice.iscapture)
            lost = true;
    }
    return lost;
}

void SdlAudioOutput::setPostMixObserver(PostMixObserver observer) {
    // Mix_SetPostMix takes the device lock, so once it returns no call is running.
    if (m_deviceOpen)
        Mix_SetPostMix(nullptr, nullptr);
    m_observer = std::move(observer);
    installPostMix();
}

void SdlAudioOutput::installPostMix() {
    if (m_deviceOpen && m_observer)
        Mix_SetPostMix(&SdlAudioOutput::postMix, this);
}

void SdlAudioOutput::postMix(void* self, unsigned char* stream, int length) {
    // Audio thread. SDL_mixer runs the post-channel effects (the channel volumes) before this.
    auto* output = static_cast<SdlAudioOutput*>(self);
    output->m_observer(reinterpret_cast<const qint16*>(stream), length / int(sizeof(qint16)));
}
