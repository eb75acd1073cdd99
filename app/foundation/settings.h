#pragma once
// Program settings: the start-up load, the saves, the typed-URL list, the
// pop-up bypass list and the extension lists.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winui/mousebuttons.h"

namespace tabrelle {

inline constexpr const char* kSetupKey = "Software\\Corvalen\\Tabrelle\\Setup";
inline constexpr const char* kDefaultsKey = "Software\\Corvalen\\Tabrelle\\Defaults";
inline constexpr const char* kBypassKey = "Software\\Corvalen\\Tabrelle\\PopUP_Bypass_URLs";
inline constexpr const char* kTypedURLsKey = "Software\\Microsoft\\Internet Explorer\\TypedURLs";
inline constexpr const char* kIEKey = "Software\\Microsoft\\Internet Explorer";
inline constexpr const char* kIEMainKey = "Software\\Microsoft\\Internet Explorer\\Main";
// The URL setting's default: the maker's site.
inline constexpr const char* kDefaultURL = "http://www.corvalen.com/";
inline constexpr int kTypedURLLimit = 25;

void GetSetupValues();
void LoadSharpenKernel();
void SaveSetupValues();
void SaveToolbarSettings();
void LoadTypedURLs();
void GetBypassURLs();
std::vector<std::string> CleanUpExtensionList(const std::vector<std::string>& list);

// Width of the web-panel column in twips (raises a conversion error).
std::int16_t GetDefaultLeftPanelWidth();
// The same for a stored width (0: one eighth of the right-hand pane).
std::int16_t LeftPanelWidthFor(std::int16_t stored);

// The built-in sharpening kernel for a screen's horizontal twips per pixel.
std::array<std::int32_t, 9> BuiltInSharpenKernel(int twipsPerPixelX);
// Whether the system swaps the mouse buttons (tests may fix the answer).
using winui::MouseButtonsSwapped;
using winui::SetMouseButtonsSwappedForTests;

// Splits at a separator, keeping empty pieces (an empty text has none).
std::vector<std::string> SplitText(const std::string& text, char separator);
std::string JoinText(const std::vector<std::string>& parts, const std::string& separator);

}  // namespace tabrelle
