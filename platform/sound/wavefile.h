#pragma once
// Playing one of the program's wave files without waiting for it to end.
// Tests put a recorder in place of the player.
#include <string>

namespace sound {

class IWavePlayer {
public:
    virtual ~IWavePlayer() = default;
    virtual void PlayWave(const std::string& path) = 0;
};

// Starts the file playing and returns at once. A missing or unreadable file
// plays the desktop's default event sound instead; nothing is reported.
void PlayWaveFile(const std::string& path);
// Replaces the player (nullptr restores the real one).
void SetWavePlayer(IWavePlayer* player);

// What the real player does with a path: the file itself, or the default
// event sound when it is not a readable regular file.
enum class WaveChoice { File, DefaultEvent };
WaveChoice ChooseWave(const std::string& path);

}  // namespace sound
