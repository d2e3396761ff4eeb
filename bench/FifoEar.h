#pragma once

// Sound as a sound card would take it, for the benchmarks that time a start from outside the
// engine: SDL's disk driver (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE) writes into a FIFO that
// a thread here reads.

#include "WallClock.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The sample frames of one buffer: what SdlAudioOutput asks for by default.
constexpr int kBufferFrames = 256;

// Reads what SDL's disk driver writes into a FIFO, as a sound card would take it. The driver
// writes a buffer every buffer period through the C library, which passes them on four at a time
// (its 4 KiB stream buffer), so a read returns four buffers at once: each buffer's write time is
// taken as the read's time less one buffer period for every buffer after it in that read. The
// writer opens the FIFO after the reader thread has started; the thread ends when it closes it.
class FifoEar {
public:
    static constexpr int kBlockBytes = kBufferFrames * 4; // stereo S16

    struct Block {
        qint64 readUs = 0; // when the read that completed it returned
        int after = 0;     // whole buffers after it in that read
        bool sound = false;
    };

    explicit FifoEar(const QString& path) : m_path(path.toLocal8Bit()) {
        m_blocks.reserve(40000);
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_thread = std::thread([this] { run(); });
    }
    ~FifoEar() { join(); }
    bool made() const { return m_made; }
    // Waits for the writer to close; a writer that never came is let go.
    void join() {
        if (!m_thread.joinable())
            return;
        if (!m_opened.load()) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        m_thread.join();
    }

    // After join(): the delay from each due time (µs since the epoch) to the write of the first
    // buffer with sound read after it, in ms; a due time never followed by sound is left out.
    // `raw` gives the reads' own times instead.
    std::vector<double> delays(const qint64* dueUs, int count, bool raw, QString* listed) const {
        // One buffer period, from the buffers completed by the first and the last read.
        double periodUs = 0;
        qsizetype firstEnd = -1, lastEnd = -1;
        for (qsizetype i = 0; i < qsizetype(m_blocks.size()); ++i) {
            if (m_blocks[size_t(i)].after == 0) {
                if (firstEnd < 0)
                    firstEnd = i;
                lastEnd = i;
            }
        }
        if (lastEnd > firstEnd)
            periodUs =
                double(m_blocks[size_t(lastEnd)].readUs - m_blocks[size_t(firstEnd)].readUs) /
                double(lastEnd - firstEnd);
        std::vector<double> result;
        size_t b = 0;
        for (int i = 0; i < count; ++i) {
            while (b < m_blocks.size() && (m_blocks[b].readUs < dueUs[i] || !m_blocks[b].sound))
                ++b;
            if (b == m_blocks.size()) {
                *listed += QStringLiteral(" -");
                continue;
            }
            const Block& heard = m_blocks[b];
            const double at =
                raw ? double(heard.readUs) : double(heard.readUs) - heard.after * periodUs;
            const double ms = (at - double(dueUs[i])) / 1000.0;
            result.push_back(ms);
            *listed += QStringLiteral(" %1").arg(ms, 0, 'f', 1);
            // The rest of this sound belongs to the same start.
            while (b < m_blocks.size() && m_blocks[b].readUs < dueUs[i] + 500000)
                ++b;
        }
        return result;
    }

private:
    void run() {
        const int fd = ::open(m_path.constData(), O_RDONLY);
        m_opened.store(true);
        if (fd < 0)
            return;
        char buffer[kBlockBytes * 16];
        int filled = 0; // bytes of the block being read
        bool sound = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            const qint64 now = wallMicros();
            const size_t firstNew = m_blocks.size();
            for (ssize_t i = 0; i < n; ++i) {
                sound |= buffer[i] != 0;
                if (++filled == kBlockBytes) {
                    m_blocks.push_back({now, 0, sound});
                    filled = 0;
                    sound = false;
                }
            }
            for (size_t k = firstNew; k < m_blocks.size(); ++k)
                m_blocks[k].after = int(m_blocks.size() - 1 - k);
        }
        ::close(fd);
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_opened{false};
    std::vector<Block> m_blocks; // the reader thread's until join()
    std::thread m_thread;
};
