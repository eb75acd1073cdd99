#pragma once
// Beeps of a given frequency and length: a generated tone played through
// the desktop's sound service. Tests put a recorder in place of the player.
#include <cstdint>
#include <string>

namespace sound {

class IBeeper {
public:
    virtual ~IBeeper() = default;
    virtual void Beep(std::uint32_t frequencyHz, std::uint32_t durationMs) = 0;
};

// Sounds a tone without waiting for it to end.
void Beep(std::uint32_t frequencyHz, std::uint32_t durationMs);
// Replaces the player (nullptr restores the real one).
void SetBeeper(IBeeper* beeper);

// A 16-bit mono PCM .wav file of a sine tone (22050 samples a second, with
// short fades so the tone does not click).
std::string MakeToneWav(std::uint32_t frequencyHz, std::uint32_t durationMs);
constexpr std::uint32_t kToneSampleRate = 22050;

}  // namespace sound
