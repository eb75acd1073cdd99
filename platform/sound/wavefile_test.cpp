/*
 * Checks that ChooseWave picks the file only when it is a readable regular one, and that
 * PlayWaveFile reaches whichever player is current. The first test goes through the real player,
 * so the machine may make a sound. The second puts in a recorder that keeps the paths it is given.
 */
#include "platform/sound/wavefile.h"

#include <gtest/gtest.h>

#include "platform/sound/sound.h"
#include "platform/testsupport/testsupport.h"

namespace {

TEST(WaveFile, ReadableFilesPlayElseTheDefaultEventSound) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir / "chime.wav", sound::MakeToneWav(880, 50)));
    EXPECT_EQ(sound::WaveChoice::File, sound::ChooseWave((dir / "chime.wav").string()));
    EXPECT_EQ(sound::WaveChoice::DefaultEvent, sound::ChooseWave((dir / "gone.wav").string()));
    EXPECT_EQ(sound::WaveChoice::DefaultEvent, sound::ChooseWave(dir.path().string()));  // a folder
    EXPECT_EQ(sound::WaveChoice::DefaultEvent, sound::ChooseWave(""));
    // The real player returns at once whatever it is given, sound service or not.
    sound::PlayWaveFile((dir / "chime.wav").string());
    sound::PlayWaveFile((dir / "gone.wav").string());
}

TEST(WaveFile, RecorderTakesThePlace) {
    struct Recorder : sound::IWavePlayer {
        std::vector<std::string> played;
        void PlayWave(const std::string& p) override { played.push_back(p); }
    } recorder;
    sound::SetWavePlayer(&recorder);
    sound::PlayWaveFile("/x/about.wav");
    // The player is one pointer for the whole process, and recorder lives on this stack: the real
    // player goes back before it dies.
    sound::SetWavePlayer(nullptr);
    EXPECT_EQ(std::vector<std::string>{"/x/about.wav"}, recorder.played);
}

}  // namespace
