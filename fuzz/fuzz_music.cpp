// Loading music files: arbitrary bytes written to a temporary .mp3 are measured with
// MusicLengthMs and opened (and started) with the SDL audio output on the dummy driver. Nothing
// may crash; a file is either refused with a reason or opened with a true, positive length.

#include "FuzzCheck.h"

#include "platform/MusicLength.h"
#include "platform/SdlAudioOutput.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir* g_dir = nullptr;
SdlAudioOutput* g_out = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No sound card is needed or wanted here.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_dir = new QTemporaryDir;
    FUZZ_CHECK(g_dir->isValid());
    g_out = new SdlAudioOutput;
    QString error;
    FUZZ_CHECK(g_out->ensureDevice(&error));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_out)
        LLVMFuzzerInitialize(nullptr, nullptr);
    const QString path = g_dir->filePath(QStringLiteral("音乐 input.mp3"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }

    QString error;
    const qint64 length = MusicLengthMs(path, &error);
    FUZZ_CHECK(length >= -1);
    if (length < 0)
        FUZZ_CHECK(!error.isEmpty());

    g_out->setFileName(path);
    QString openError;
    const bool opened = g_out->open(&openError);
    if (opened) {
        FUZZ_CHECK(g_out->isOpen());
        FUZZ_CHECK(g_out->lengthMs() > 0 && g_out->lengthMs() == length);
        g_out->play();
        g_out->pause();
        g_out->resume();
    } else {
        FUZZ_CHECK(!openError.isEmpty());
        FUZZ_CHECK(!g_out->isOpen());
    }
    g_out->close();
    FUZZ_CHECK(!g_out->isOpen());

    // Loaded ahead and then opened: the same outcome.
    g_out->preload(path);
    QString again;
    FUZZ_CHECK(g_out->open(&again) == opened);
    g_out->close();
    return 0;
}
