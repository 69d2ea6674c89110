// The system beep, behind a seam so that tests can count beeps.
//
// Most desktops never sound the X bell, so the beep is a short generated tone played by the
// desktop's own sound player (PipeWire's pw-play, PulseAudio's paplay or ALSA's aplay, the first
// one on PATH), started as a child that is never waited for. Without a player, or without a
// private runtime folder to keep the tone in, it is the bell.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zorvik {

void Beep();
// Tests install their own; an empty function puts the real beep back.
void SetBeep(std::function<void()> beep);

// The tone: a RIFF WAVE file, 16-bit mono PCM, about a fifth of a second at 880 Hz.
std::string BeepWave();

// A sound player that takes a WAVE file's path as its last argument.
struct BeepPlayer {
    const char* program;
    std::vector<std::string> options;
};
// The players tried, in order.
const std::vector<BeepPlayer>& BeepPlayers();
// The first player found as an executable in the folders of `path` (PATH's form), with its
// full path in *executable; nullptr when none is there.
const BeepPlayer* FindBeepPlayer(const std::string& path, std::string* executable);

}  // namespace zorvik
