#include "platform/sound/wavefile.h"

#include <canberra.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace sound {
namespace {

class CanberraWavePlayer : public IWavePlayer {
public:
    void PlayWave(const std::string& path) override {
        std::lock_guard lock(mutex_);
        if (!context_ && ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
        if (!context_) return;
        // Each play gets its own id so a second About box does not cut the first short.
        if (ChooseWave(path) == WaveChoice::File)
            ca_context_play(context_, ++id_, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL,
                            "volatile", nullptr);
        else
            ca_context_play(context_, ++id_, CA_PROP_EVENT_ID, "bell", nullptr);
    }

private:
    std::mutex mutex_;
    ca_context* context_ = nullptr;
    std::uint32_t id_ = 0;
};

IWavePlayer* RealPlayer() {
    static CanberraWavePlayer* player = new CanberraWavePlayer;  // lives to the end: a sound may still play
    return player;
}

IWavePlayer*& Current() {
    static IWavePlayer* current = RealPlayer();
    return current;
}

}  // namespace

WaveChoice ChooseWave(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0)
        return WaveChoice::DefaultEvent;
    return WaveChoice::File;
}

void PlayWaveFile(const std::string& path) { Current()->PlayWave(path); }

void SetWavePlayer(IWavePlayer* player) { Current() = player ? player : RealPlayer(); }

}  // namespace sound
