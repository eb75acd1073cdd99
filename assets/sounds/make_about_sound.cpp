// Writes the About box's sound: a short rising three-note chime (16-bit mono
// PCM at 22050 samples a second), each note a bell-like tone that decays.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

void PutLE(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_about_sound OUTPUT.wav\n");
        return 2;
    }
    const double notes[] = {783.99, 987.77, 1174.66};  // G5, B5, D6
    const double step = 0.14, ring = 0.6;               // seconds between notes, and how long each rings
    const int total = static_cast<int>((step * 2 + ring) * kRate);
    std::vector<double> mix(static_cast<size_t>(total), 0.0);
    for (int n = 0; n < 3; ++n) {
        const int start = static_cast<int>(n * step * kRate);
        for (int i = 0; start + i < total && i < ring * kRate; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double attack = std::min(1.0, t / 0.004);
            const double decay = std::exp(-t * 6.0);
            const double f = notes[n];
            // A touch of the octave above makes it sound like a bell rather than a beep.
            const double v = std::sin(2 * M_PI * f * t) + 0.3 * std::sin(2 * M_PI * 2 * f * t) * std::exp(-t * 10.0);
            mix[static_cast<size_t>(start + i)] += 0.28 * attack * decay * v;
        }
    }
    std::string out = "RIFF";
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(total) * 2;
    PutLE(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLE(out, 16, 4);
    PutLE(out, 1, 2);  // PCM
    PutLE(out, 1, 2);  // mono
    PutLE(out, kRate, 4);
    PutLE(out, kRate * 2, 4);
    PutLE(out, 2, 2);
    PutLE(out, 16, 2);
    out += "data";
    PutLE(out, dataBytes, 4);
    for (int i = 0; i < total; ++i) {
        // The last 10 ms fade out so the end does not click.
        const double tail = std::min(1.0, static_cast<double>(total - 1 - i) / (0.01 * kRate));
        double v = mix[static_cast<size_t>(i)] * tail;
        v = std::max(-1.0, std::min(1.0, v));
        PutLE(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return file ? 0 : 1;
}
