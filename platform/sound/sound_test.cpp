/*
 * Checks generated tones by reading the samples back out of the .wav bytes: the size gives the
 * length, counted zero crossings give the pitch.
 */
#include "platform/sound/sound.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::int16_t Sample(const std::string& wav, size_t i) {
    std::int16_t v;
    // Samples start after the 44-byte header, two bytes each.
    std::memcpy(&v, wav.data() + 44 + 2 * i, 2);
    return v;
}

TEST(Tone, WavHasTheLengthAndPitchAsked) {
    struct Case {
        std::uint32_t hz, ms;
    } cases[] = {{1000, 100}, {500, 100}, {440, 250}};
    for (auto c : cases) {
        const std::string wav = sound::MakeToneWav(c.hz, c.ms);
        const size_t samples = sound::kToneSampleRate * c.ms / 1000;
        ASSERT_EQ(wav.size(), 44 + 2 * samples);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        // Rising zero crossings count the periods.
        int crossings = 0;
        for (size_t i = 1; i < samples; ++i)
            if (Sample(wav, i - 1) < 0 && Sample(wav, i) >= 0) ++crossings;
        const int periods = static_cast<int>(c.hz * c.ms / 1000);
        // For 440 Hz over 250 ms, 110 periods are expected; the first begins at zero and is no
        // crossing, hence some tolerance.
        EXPECT_NEAR(crossings, periods, 2) << c.hz;
        EXPECT_EQ(Sample(wav, 0), 0);
        EXPECT_EQ(Sample(wav, samples - 1), 0);
    }
}

}  // namespace
