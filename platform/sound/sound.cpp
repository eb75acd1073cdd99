/*
 * Makes a beep by writing a sine tone to a .wav file and having libcanberra play it. A call goes
 * through a replaceable current player; the built-in one keeps a file for each pair of frequency
 * and length, and rings the display's bell when the tone cannot be played. Its mutex covers both
 * the sound context and the map of files.
 */
#include "platform/sound/sound.h"

#include <canberra.h>
#include <gdk/gdk.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace sound {
namespace {

// Writes the low byte first whatever the machine's own order, as .wav files need: 22050 (0x5622)
// in two bytes becomes 22 56.
void PutLE(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Plays the tone through libcanberra, falling back to the display's bell.
class TonePlayer : public IBeeper {
public:
    void Beep(std::uint32_t frequencyHz, std::uint32_t durationMs) override {
        std::lock_guard lock(mutex_);
        const std::string file = ToneFile(frequencyHz, durationMs);
        // The context is made at the first beep. After a failure the pointer is null again, so the
        // next beep tries once more.
        if (!context_ && ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
        if (context_ && !file.empty() &&
            ca_context_play(context_, 0, CA_PROP_MEDIA_FILENAME, file.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL,
                            "volatile", nullptr) == CA_SUCCESS)
            return;
        // Reached when there is no context, no file, or the play call failed. Without a display
        // the beep is silent.
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
    }

private:
    std::string ToneFile(std::uint32_t frequencyHz, std::uint32_t durationMs) {
        auto key = std::make_pair(frequencyHz, durationMs);
        if (auto it = files_.find(key); it != files_.end()) return it->second;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::filesystem::path dir = std::filesystem::path(runtime && *runtime ? runtime : "/tmp") /
                                    ("tabrelle-tones-" + std::to_string(::getuid()));
        // With an error code these calls do not throw; a directory that could not be made shows up
        // when the file cannot be written.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        auto path = dir / ("tone-" + std::to_string(frequencyHz) + "-" + std::to_string(durationMs) + ".wav");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string wav = MakeToneWav(frequencyHz, durationMs);
        out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
        // Covers a failed open as well as a failed write. The empty path is not remembered, so the
        // next beep of this tone tries again.
        if (!out) return "";
        return files_[key] = path.string();
    }

    std::mutex mutex_;
    ca_context* context_ = nullptr;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> files_;
};

IBeeper* RealPlayer() {
    static TonePlayer* player = new TonePlayer;  // lives to the end: a tone may still be playing
    return player;
}

// Returns a reference to the pointer itself, so that SetBeeper can assign through it.
IBeeper*& Current() {
    static IBeeper* current = RealPlayer();
    return current;
}

}  // namespace

void Beep(std::uint32_t frequencyHz, std::uint32_t durationMs) { Current()->Beep(frequencyHz, durationMs); }

// The pointer is kept without ownership, so the beeper must live until another one replaces it.
void SetBeeper(IBeeper* beeper) { Current() = beeper ? beeper : RealPlayer(); }

std::string MakeToneWav(std::uint32_t frequencyHz, std::uint32_t durationMs) {
    // The product is taken in 64 bits because it outgrows 32 bits beyond 194783 ms. For 100 ms it
    // gives 2205 samples, or 4410 data bytes.
    const std::uint32_t samples = static_cast<std::uint32_t>(std::uint64_t{kToneSampleRate} * durationMs / 1000);
    const std::uint32_t dataBytes = samples * 2;
    std::string s = "RIFF";
    // This size leaves out the first eight bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data chunk's head make 36.
    PutLE(s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    PutLE(s, 16, 4);
    PutLE(s, 1, 2);  // PCM
    PutLE(s, 1, 2);  // mono
    PutLE(s, kToneSampleRate, 4);
    PutLE(s, kToneSampleRate * 2, 4);
    PutLE(s, 2, 2);
    PutLE(s, 16, 2);
    s += "data";
    PutLE(s, dataBytes, 4);
    // That is 110 samples, or half the tone if it is shorter, so the two fades never overlap. With
    // fewer than two samples it is 0, and the checks below avoid dividing by it.
    const std::uint32_t fade = std::min<std::uint32_t>(samples / 2, kToneSampleRate / 200);  // 5 ms
    for (std::uint32_t i = 0; i < samples; ++i) {
        double gain = 0.5;
        if (fade && i < fade) gain *= static_cast<double>(i) / fade;
        if (fade && samples - 1 - i < fade) gain *= static_cast<double>(samples - 1 - i) / fade;
        const double v = std::sin(2.0 * M_PI * frequencyHz * i / kToneSampleRate) * gain;
        // Going through the unsigned 16-bit type keeps the two's complement bits: -1 is written as
        // FF FF.
        PutLE(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
    }
    return s;
}

}  // namespace sound
