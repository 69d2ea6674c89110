#include "editor/Beep.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QFile>

#include "platform/Spawn.h"
#include "platform/WholeFile.h"

namespace zorvik {

namespace {
std::function<void()>& BeepOverride() {
    static std::function<void()> beep;
    return beep;
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The tone in a file of the user's private runtime folder (never a shared /tmp name another user
// could have put a link at). Empty when there is no such folder or it cannot be written.
std::string ToneFile() {
    static std::string written;
    if (!written.empty() && ::access(written.c_str(), R_OK) == 0) return written;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string path = std::string(runtime) + "/zorvik-beep.wav";
    if (!WriteWholeFile(path, BeepWave(), nullptr)) return {};
    written = path;
    return written;
}

// The player of the last beep: reaped once it ends; while it plays, a new beep adds nothing.
std::unique_ptr<ChildProcess>& Playing() {
    static std::unique_ptr<ChildProcess> playing;
    return playing;
}

bool PlayTone() {
    std::unique_ptr<ChildProcess>& playing = Playing();
    if (playing && playing->Running() && !playing->Wait(0)) return true;
    playing.reset();
    const char* path = std::getenv("PATH");
    std::string executable;
    const BeepPlayer* player = FindBeepPlayer(path ? path : "", &executable);
    if (!player) return false;
    const std::string tone = ToneFile();
    if (tone.empty()) return false;
    SpawnRequest request;
    request.executable = executable;
    request.argv.push_back(player->program);
    request.argv.insert(request.argv.end(), player->options.begin(), player->options.end());
    request.argv.push_back(tone);
    auto child = std::make_unique<ChildProcess>();
    std::string error;
    if (!child->Start(request, error)) return false;
    playing = std::move(child);
    return true;
}

}  // namespace

std::string BeepWave() {
    constexpr std::uint32_t kRate = 22050;
    constexpr std::uint32_t kSamples = kRate / 5;
    constexpr double kPi = 3.14159265358979323846;
    std::string pcm;
    pcm.reserve(kSamples * 2);
    for (std::uint32_t i = 0; i < kSamples; ++i) {
        // Soft edges, so the tone starts and stops without a click.
        const double edge = std::min({1.0, i / 220.0, (kSamples - i) / 220.0});
        const double v = std::sin(2 * kPi * 880.0 * i / kRate) * edge * 0.5;
        PutLe(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)), 2);
    }
    std::string wave = "RIFF";
    PutLe(wave, 36 + static_cast<std::uint32_t>(pcm.size()), 4);
    wave += "WAVEfmt ";
    PutLe(wave, 16, 4);
    PutLe(wave, 1, 2);          // PCM
    PutLe(wave, 1, 2);          // mono
    PutLe(wave, kRate, 4);
    PutLe(wave, kRate * 2, 4);  // bytes per second
    PutLe(wave, 2, 2);          // bytes per frame
    PutLe(wave, 16, 2);         // bits per sample
    wave += "data";
    PutLe(wave, static_cast<std::uint32_t>(pcm.size()), 4);
    return wave + pcm;
}

const std::vector<BeepPlayer>& BeepPlayers() {
    static const std::vector<BeepPlayer> players = {
        {"pw-play", {}},
        {"paplay", {}},
        {"aplay", {"-q"}},
    };
    return players;
}

const BeepPlayer* FindBeepPlayer(const std::string& path, std::string* executable) {
    for (const BeepPlayer& player : BeepPlayers()) {
        std::size_t from = 0;
        while (from <= path.size()) {
            const std::size_t colon = std::min(path.find(':', from), path.size());
            const std::string dir = path.substr(from, colon - from);
            from = colon + 1;
            if (dir.empty()) continue;
            const std::string candidate = dir + "/" + player.program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                if (executable) *executable = candidate;
                return &player;
            }
        }
    }
    return nullptr;
}

void Beep() {
    if (BeepOverride()) {
        BeepOverride()();
    } else if (!PlayTone()) {
        QApplication::beep();
    }
}

void SetBeep(std::function<void()> beep) { BeepOverride() = std::move(beep); }

}  // namespace zorvik
