/*
 * Maps each combination to two registry values, address and caption, and builds the bar's entries
 * from them. The address alone decides whether a combination is bound; a caption without one is
 * ignored. FillBarFromStore goes through ReadBarEntry for each combination, while the recorder
 * uses the read and write functions directly.
 */
#include "app/features/hotkeys/hotkey_store.h"

#include "app/foundation/CWinInet_URL.h"
#include "platform/winui/pump.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::hotkeys {

std::string KindName(bool isAlt) { return isAlt ? "ALT" : "CTRL"; }
// Alt+F5 is kept under the ALT subkey as values F5 and F5Caption. Changing these names would cut
// users off from the hotkeys they have saved.
std::string StoreKey(bool isAlt) { return std::string(kHotKeysKey) + "\\" + KindName(isAlt); }
std::string URLValueName(int n) { return "F" + std::to_string(n); }
std::string CaptionValueName(int n) { return URLValueName(n) + "Caption"; }

std::string ReadHotKeyURL(bool isAlt, int n) {
    return GetRegStr(StoreKey(isAlt), URLValueName(n), HKEY_CURRENT_USER, true, "");
}

std::string ReadHotKeyCaption(bool isAlt, int n) {
    return GetRegStr(StoreKey(isAlt), CaptionValueName(n), HKEY_CURRENT_USER, true, "");
}

// The caption value is left alone, so an older caption stays with the new address until
// WriteHotKeyCaption replaces it.
bool WriteHotKeyURL(bool isAlt, int n, const std::string& url) {
    return SetRegStr(StoreKey(isAlt), URLValueName(n), url, HKEY_CURRENT_USER, true) != "Error";
}

bool WriteHotKeyCaption(bool isAlt, int n, const std::string& caption) {
    return SetRegStr(StoreKey(isAlt), CaptionValueName(n), caption, HKEY_CURRENT_USER, true) != "Error";
}

std::string DefaultCaption(const std::string& url) {
    CWinInet_URL parts;
    // An address without a host (file:, about:) would leave the bar's
    // button blank, so it shows the address instead.
    if (parts.CrackUrl(url) && !parts.HostHame().empty()) return parts.HostHame();
    return url;
}

BarEntry BarEntryFor(const std::string& url, const std::string& caption) {
    // The registry helpers report failure with the text "Error", so that word counts as unbound
    // too.
    if (url.empty() || url == "Error") return {};
    return {caption.empty() ? DefaultCaption(url) : caption, url};
}

BarEntry ReadBarEntry(bool isAlt, int n) {
    const std::string url = ReadHotKeyURL(isAlt, n);
    if (url.empty() || url == "Error") return {};
    return BarEntryFor(url, ReadHotKeyCaption(isAlt, n));
}

std::int16_t FillBarFromStore(const SetButtonFn& setButton) {
    std::int16_t count = 0;
    for (int n = kFirstKey; n <= kLastKey; ++n) {
        // Handlers run here in the middle of the fill, so setButton's target must still be usable
        // after each pass.
        winui::DoEvents();
        for (bool isAlt : {true, false}) {
            const BarEntry e = ReadBarEntry(isAlt, n);
            if (!e.url.empty()) ++count;
            // Called for unbound combinations as well, so a button whose hotkey is gone gets
            // emptied.
            setButton(isAlt ? 1 : 0, n, e.text, e.url);
        }
    }
    return count;
}

}  // namespace tabrelle::hotkeys
