// Property checks inside fuzz targets: a broken property aborts, which libFuzzer and the smoke
// driver both treat as a crash and keep the input for.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#define FUZZ_CHECK(condition, ...)                                                  \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, \
                         #condition);                                               \
            std::fprintf(stderr, __VA_ARGS__);                                      \
            std::fputc('\n', stderr);                                               \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

// Where a target's scratch files go: memory (/dev/shm) where there is one, as the saves sync
// every file they write and on a disk that is most of each input's time; else $TMPDIR or /tmp.
inline const char* FuzzScratchBase() {
    if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}
