#include "app/features/hotkeys/hotkey_host.h"

namespace tabrelle::hotkeys {
namespace {

class NoHost final : public IHotKeyHost {
public:
    void EnumHotKeyArray() override {}
    void ShowHotKeyListBand() override {}
    std::int16_t HotKeyCount() override { return 0; }
    std::string ButtonURL(int, int) override { return {}; }
    std::string ButtonCaption(int, int) override { return {}; }
    void LayoutNormal() override {}
};

NoHost noHost;
IHotKeyHost* current = nullptr;

}  // namespace

IHotKeyHost& HotKeyHost() { return current ? *current : noHost; }
void SetHotKeyHost(IHotKeyHost* host) { current = host; }

}  // namespace tabrelle::hotkeys
