#pragma once
// The URL hot-key store: per kind (CTRL, ALT) and key number n = 1 to 12,
// the address as "F<n>" and the bar's caption as "F<n>Caption", read and
// written quietly in the current user's settings.
#include <cstdint>
#include <functional>
#include <string>

namespace tabrelle::hotkeys {

inline constexpr const char* kHotKeysKey = "Software\\Corvalen\\Tabrelle\\URLHotKeys";
inline constexpr int kFirstKey = 1;
inline constexpr int kLastKey = 12;
// Key code of F1; a function key's number is its code minus 111.
inline constexpr int kKeyCodeF1 = 112;

inline bool IsKeyNumber(int n) { return n >= kFirstKey && n <= kLastKey; }
// Alt+F4 is the system's close command and never bound.
inline bool IsSystemCombination(bool isAlt, int n) { return isAlt && n == 4; }

// "ALT" or "CTRL"; the key of that kind.
std::string KindName(bool isAlt);
std::string StoreKey(bool isAlt);
std::string URLValueName(int n);      // "F5"
std::string CaptionValueName(int n);  // "F5Caption"

// Missing or unreadable values read as "".
std::string ReadHotKeyURL(bool isAlt, int n);
std::string ReadHotKeyCaption(bool isAlt, int n);
// False when the store refused the write.
bool WriteHotKeyURL(bool isAlt, int n, const std::string& url);
bool WriteHotKeyCaption(bool isAlt, int n, const std::string& caption);

// What the bar shows for a combination: the caption, else the address's
// host name, else the address itself; both empty when nothing is bound.
struct BarEntry {
    std::string text;
    std::string url;
};
BarEntry BarEntryFor(const std::string& url, const std::string& caption);
BarEntry ReadBarEntry(bool isAlt, int n);
// The store's part of the main window's EnumHotKeyArray: for n = 1 to 12,
// the Alt then the Ctrl combination, pending events running before each n,
// hands each combination's bar entry (both texts empty when unbound) to
// setButton(type, n, text, url) with type 1 Alt, 0 Ctrl. Returns the count
// of bound combinations.
using SetButtonFn = std::function<void(int type, int n, const std::string& text, const std::string& url)>;
std::int16_t FillBarFromStore(const SetButtonFn& setButton);

// The caption offered for a newly bound address: its host name, or the
// address itself when it has none.
std::string DefaultCaption(const std::string& url);

}  // namespace tabrelle::hotkeys
