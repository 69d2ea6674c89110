// Runs a fuzz target's entry point without libFuzzer: over every file of the seed corpus and the
// regression inputs, then over a fixed number of deterministic mutations of them. Built into the
// normal test run, so an input that once crashed a target keeps being tried in every run, and a
// crash near the seeds shows up without a fuzzing session.
//
//   fuzz-smoke-<target> [--mutations N] [--seed S] [--max-len L] <file-or-folder>...
//
// A crash or a failed check aborts the process (the test fails); the input that did it is saved
// as ./smoke-crash-<target> first, for the regression folder.

#include <algorithm>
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// A target that holds resources (a QApplication) releases them here, before main returns.
extern "C" __attribute__((weak)) void ZorvikFuzzCleanup();
// Sanitizers report through their own death callback rather than a signal.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*)(void));

namespace {

using Bytes = std::vector<std::uint8_t>;

// What is running now, for the signal handler.
const Bytes* gCurrent = nullptr;
char gCrashPath[256] = "smoke-crash";

void SaveCurrent() {
    if (!gCurrent) return;
    const int fd = ::open(gCrashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const std::uint8_t* p = gCurrent->data();
    std::size_t left = gCurrent->size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    static const char kSaved[] = "fuzz smoke: the failing input is saved as ";
    (void)!::write(2, kSaved, sizeof kSaved - 1);
    (void)!::write(2, gCrashPath, std::strlen(gCrashPath));
    (void)!::write(2, "\n", 1);
}

void OnFatalSignal(int sig) {
    SaveCurrent();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

bool ReadWhole(const std::filesystem::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void Run(const Bytes& input) {
    gCurrent = &input;
    // An empty vector may hand out a null pointer; libFuzzer never does.
    static const std::uint8_t kEmpty = 0;
    LLVMFuzzerTestOneInput(input.empty() ? &kEmpty : input.data(), input.size());
    gCurrent = nullptr;
}

// libFuzzer-like mutations, small and deterministic.
class Mutator {
public:
    Mutator(std::uint64_t seed, std::size_t maxLen) : rng_(seed), maxLen_(maxLen) {}

    Bytes Mutate(const std::vector<Bytes>& pool) {
        Bytes b = pool[Below(pool.size())];
        const unsigned rounds = 1 + static_cast<unsigned>(Below(4));
        for (unsigned r = 0; r < rounds; ++r) Once(b, pool);
        if (b.size() > maxLen_) b.resize(maxLen_);
        return b;
    }

private:
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }

    void Once(Bytes& b, const std::vector<Bytes>& pool) {
        static const std::uint8_t kInteresting[] = {0x00, 0x01, 0x0A, 0x0D, 0x20, 0x2B, 0x2D,
                                                    0x30, 0x3A, 0x7F, 0x80, 0x81, 0x9F, 0xA0,
                                                    0xE0, 0xFC, 0xFE, 0xFF};
        switch (Below(8)) {
            case 0:  // flip a bit
                if (!b.empty()) b[Below(b.size())] ^= static_cast<std::uint8_t>(1u << Below(8));
                break;
            case 1:  // an interesting byte
                if (!b.empty()) b[Below(b.size())] = kInteresting[Below(sizeof kInteresting)];
                break;
            case 2:  // a random byte
                if (!b.empty()) b[Below(b.size())] = static_cast<std::uint8_t>(rng_());
                break;
            case 3:  // insert bytes
            {
                const std::size_t at = Below(b.size() + 1);
                const std::size_t n = 1 + Below(8);
                Bytes ins(n);
                for (auto& c : ins) c = kInteresting[Below(sizeof kInteresting)];
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), ins.begin(), ins.end());
                break;
            }
            case 4:  // erase a range
                if (!b.empty()) {
                    const std::size_t at = Below(b.size());
                    const std::size_t n = 1 + Below(std::min<std::size_t>(b.size() - at, 16));
                    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                            b.begin() + static_cast<std::ptrdiff_t>(at + n));
                }
                break;
            case 5:  // repeat a range
                if (!b.empty()) {
                    const std::size_t at = Below(b.size());
                    const std::size_t n = 1 + Below(std::min<std::size_t>(b.size() - at, 64));
                    Bytes piece(b.begin() + static_cast<std::ptrdiff_t>(at),
                                b.begin() + static_cast<std::ptrdiff_t>(at + n));
                    const std::size_t times = 1 + Below(4);
                    for (std::size_t t = 0; t < times; ++t)
                        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(),
                                 piece.end());
                }
                break;
            case 6:  // splice in a piece of another input
            {
                const Bytes& other = pool[Below(pool.size())];
                if (other.empty()) break;
                const std::size_t from = Below(other.size());
                const std::size_t n = 1 + Below(std::min<std::size_t>(other.size() - from, 128));
                const std::size_t at = Below(b.size() + 1);
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at),
                         other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.begin() + static_cast<std::ptrdiff_t>(from + n));
                break;
            }
            default:  // cut the tail
                if (!b.empty()) b.resize(Below(b.size()));
                break;
        }
    }

    std::mt19937_64 rng_;
    std::size_t maxLen_;
};

}  // namespace

int main(int argc, char** argv) {
    long mutations = 2000;
    std::uint64_t seed = 1;
    std::size_t maxLen = 4096;
    std::vector<std::filesystem::path> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mutations" && i + 1 < argc) {
            mutations = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--max-len" && i + 1 < argc) {
            maxLen = std::strtoul(argv[++i], nullptr, 10);
        } else {
            roots.push_back(std::filesystem::absolute(arg));
        }
    }

    const std::string name = std::filesystem::path(argv[0]).filename().string();
    // Absolute: a target may change the working directory.
    const std::string crash = (std::filesystem::current_path() / ("smoke-crash-" + name)).string();
    std::snprintf(gCrashPath, sizeof gCrashPath, "%s", crash.c_str());
    std::signal(SIGSEGV, OnFatalSignal);
    std::signal(SIGABRT, OnFatalSignal);
    std::signal(SIGBUS, OnFatalSignal);
    std::signal(SIGFPE, OnFatalSignal);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SaveCurrent);

    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    // Files in a fixed order, so every run tries the same mutations.
    std::vector<std::filesystem::path> files;
    for (const auto& root : roots) {
        std::error_code ec;
        if (std::filesystem::is_directory(root, ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(root))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(root, ec)) {
            files.push_back(root);
        } else {
            std::fprintf(stderr, "fuzz smoke: %s: no such file or folder\n", root.c_str());
            return 2;
        }
    }
    std::sort(files.begin(), files.end());

    std::vector<Bytes> pool;
    for (const auto& f : files) {
        Bytes b;
        if (!ReadWhole(f, b)) {
            std::fprintf(stderr, "fuzz smoke: cannot read %s\n", f.c_str());
            return 2;
        }
        Run(b);
        pool.push_back(std::move(b));
    }
    if (pool.empty()) pool.emplace_back();

    Mutator mutator(seed, maxLen);
    for (long i = 0; i < mutations; ++i) Run(mutator.Mutate(pool));

    if (ZorvikFuzzCleanup) ZorvikFuzzCleanup();
    std::printf("%s: %zu files and %ld mutations ran\n", name.c_str(), files.size(), mutations);
    return 0;
}
