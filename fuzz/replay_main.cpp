// The driver that runs a fuzz target without libFuzzer: every file of the given seed folders
// (or single files), then pseudo-random inputs from a fixed seed (fresh random bytes and
// mutations of the seeds) until a count or a time budget is reached. A crash or a failed
// property ends the process; the input that did it is written to "replay-crash-<target>"
// in the working folder first, so that it can be run again as a single file.
//
//   fuzz_x [--runs N] [--seconds S] [--seed K] PATH...

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, for the crash handler.
const Bytes* g_current = nullptr;
char g_crashFile[512] = "replay-crash";

void onCrash(int sig) {
    if (g_current) {
        const int fd = ::open(g_crashFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, g_current->data(), g_current->size());
            (void)ignored;
            ::close(fd);
        }
        static const char msg[] = "fuzz replay: crash; input saved\n";
        ssize_t ignored = ::write(2, msg, sizeof msg - 1);
        (void)ignored;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void run(const Bytes& input) {
    g_current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes randomBytes(std::mt19937_64& rng) {
    // Mostly short inputs, now and then a longer one.
    const size_t size = rng() % 8 == 0 ? rng() % 16384 : rng() % 256;
    Bytes out(size);
    // Half of them from a small alphabet of bytes that matter to text parsers.
    static const char alphabet[] = "0123456789:.-=[]\\\"' ;,#\r\n\t%aZ\xe5\x91\xa8\xe6\xaf\x8f";
    const bool text = rng() % 2 == 0;
    for (auto& b : out)
        b = text ? uint8_t(alphabet[rng() % (sizeof alphabet - 1)]) : uint8_t(rng());
    return out;
}

Bytes mutate(const Bytes& seed, const std::vector<Bytes>& seeds, std::mt19937_64& rng) {
    Bytes out = seed;
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 5) {
        case 0: // flip one byte
            if (!out.empty())
                out[rng() % out.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1: // random byte
            if (!out.empty())
                out[rng() % out.size()] = uint8_t(rng());
            break;
        case 2: // insert a few bytes
            out.insert(out.begin() + long(out.empty() ? 0 : rng() % (out.size() + 1)),
                       size_t(1 + rng() % 16), uint8_t(rng()));
            break;
        case 3: // erase a range
            if (!out.empty()) {
                const size_t at = rng() % out.size();
                const size_t n = std::min<size_t>(out.size() - at, 1 + rng() % 64);
                out.erase(out.begin() + long(at), out.begin() + long(at + n));
            }
            break;
        default: { // splice a piece of another seed
            const Bytes& other = seeds[rng() % seeds.size()];
            if (!other.empty()) {
                const size_t at = rng() % other.size();
                const size_t n = std::min<size_t>(other.size() - at, 1 + rng() % 256);
                out.insert(out.begin() + long(out.empty() ? 0 : rng() % (out.size() + 1)),
                           other.begin() + long(at), other.begin() + long(at + n));
            }
            break;
        }
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    long runs = 1000;
    double seconds = 5;
    unsigned long long seed = 20240501;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::atol(argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else
            paths.emplace_back(arg);
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    const std::string name = std::filesystem::path(argv[0]).filename().string();
    std::snprintf(g_crashFile, sizeof g_crashFile, "replay-crash-%s", name.c_str());
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, onCrash);

    std::vector<std::filesystem::path> files;
    for (const auto& p : paths) {
        if (std::filesystem::is_directory(p)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(p))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(p)) {
            files.push_back(p);
        } else {
            std::fprintf(stderr, "fuzz replay: no such file or folder: %s\n", p.c_str());
            return 2;
        }
    }
    std::sort(files.begin(), files.end());

    const auto start = std::chrono::steady_clock::now();
    std::vector<Bytes> seeds;
    for (const auto& f : files) {
        seeds.push_back(readFile(f));
        run(seeds.back());
    }

    std::mt19937_64 rng(seed);
    long generated = 0;
    for (; generated < runs; ++generated) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds)
            break;
        if (!seeds.empty() && rng() % 4 != 0)
            run(mutate(seeds[rng() % seeds.size()], seeds, rng));
        else
            run(randomBytes(rng));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz replay %s: %zu seed files and %ld generated inputs in %.1f s, no failure\n",
                name.c_str(), files.size(), generated, elapsed);
    return 0;
}
