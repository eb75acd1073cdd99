#pragma once
// What the hot-key windows use of the main window: its hot-key bar
// HotKeyBar1, the reload of the bar from the store and the bar's band.
// The main window implements this and registers itself when it is made.
#include <cstdint>
#include <string>

namespace tabrelle::hotkeys {

class IHotKeyHost {
public:
    virtual ~IHotKeyHost() = default;

    // Reloads all 24 combinations from the store into the bar and recounts
    // the bound ones.
    virtual void EnumHotKeyArray() = 0;
    // Ticks the bar's View menu item and shows the band "HotKeyList".
    virtual void ShowHotKeyListBand() = 0;
    // The count of bound combinations after the last EnumHotKeyArray.
    virtual std::int16_t HotKeyCount() = 0;

    // The bar's members; type 0 = Ctrl row, 1 = Alt row, num 1 to 12.
    virtual std::string ButtonURL(int type, int num) = 0;
    virtual std::string ButtonCaption(int type, int num) = 0;
    virtual void LayoutNormal() = 0;
};

// The registered host; without one, error 91 (no object).
IHotKeyHost& HotKeyHost();
// nullptr takes the host away again.
void SetHotKeyHost(IHotKeyHost* host);
// Takes the host away when it is this one (a main window that goes).
void ForgetHotKeyHost(const IHotKeyHost* host);

}  // namespace tabrelle::hotkeys
