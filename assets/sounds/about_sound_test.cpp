// The built About sound is a wave file the sound service can play: PCM
// mono 16-bit, its sizes consistent, audible, well under two seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/testsupport/testsupport.h"

namespace {

std::uint32_t LE(const std::string& s, size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
    return v;
}

TEST(AboutSound, IsAPlayableShortChime) {
    const std::string wav = testsupport::ReadFile(std::getenv("ABOUT_WAV"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ("RIFF", wav.substr(0, 4));
    EXPECT_EQ(wav.size() - 8, LE(wav, 4, 4));
    EXPECT_EQ("WAVEfmt ", wav.substr(8, 8));
    EXPECT_EQ(1u, LE(wav, 20, 2));   // PCM
    EXPECT_EQ(1u, LE(wav, 22, 2));   // mono
    const std::uint32_t rate = LE(wav, 24, 4);
    EXPECT_EQ(rate * 2, LE(wav, 28, 4));
    EXPECT_EQ(16u, LE(wav, 34, 2));
    EXPECT_EQ("data", wav.substr(36, 4));
    const std::uint32_t bytes = LE(wav, 40, 4);
    ASSERT_EQ(wav.size() - 44, bytes);
    const double seconds = static_cast<double>(bytes) / 2 / rate;
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 2.0);
    int peak = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
        std::int16_t v;
        std::memcpy(&v, wav.data() + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(peak, 8000);      // audible
    EXPECT_LT(peak, 32767);     // not clipped
    std::int16_t last;
    std::memcpy(&last, wav.data() + wav.size() - 2, 2);
    EXPECT_LT(std::abs(static_cast<int>(last)), 50);  // ends quiet, no click
}

}  // namespace
