/*
 * Carries settings between the registry and the shared Settings, with conversions, defaults and a
 * few derived values on the way. GetSetupValues does the main load: it resets most of Flags, then
 * reads value by value, mostly through Row and Step, so that one damaged value does not stop the
 * rest. Some results go straight to the main window when one is registered. SaveSetupValues and
 * SaveToolbarSettings write part of the settings back, the latter taking most of its values from
 * the window. LoadTypedURLs refills the URL box from the numbered values that SaveSetupValues
 * writes.
 */
#include "app/foundation/settings.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <functional>

#include "app/foundation/closebuttons.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/mainwindow.h"
#include "app/foundation/modCache.h"
#include "app/foundation/programstate.h"
#include "platform/asciitext.h"
#include "platform/registry/winreg.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

std::string Read(const char* key, const std::string& name, const std::string& def) {
    return GetRegStr(key, name, HKEY_CURRENT_USER, true, def);
}

void Write(const char* key, const std::string& name, const std::string& value, bool quiet = true) {
    SetRegStr(key, name, value, HKEY_CURRENT_USER, quiet);
}

void ReportLoadError() {
    const TrappedError e = CurrentError();
    popUpMsgBox("GetSetupValues Module Error #: " + std::to_string(e.number) + "\r\n" + e.description, true, false);
}

// Runs one step of the load. A value that does not convert is reported, and
// `fallback` gives it its default, so the rest of the load still happens.
void Step(const std::function<void()>& load, const std::function<void()>& fallback = {}) {
    try {
        load();
    } catch (...) {
        ReportLoadError();
        // This runs outside the try block, so an exception from a fallback would end the whole
        // load; the default texts must therefore convert.
        if (fallback) fallback();
    }
}

// The variable is assigned only after the conversion succeeds; on failure the default text goes
// through the same conversion. A stored SizeChangeThreshold that does not convert is reported and
// becomes 100.
template <typename T, typename Conv>
void Row(T& var, const char* key, const char* name, const char* def, Conv conv) {
    Step([&] { var = conv(Read(key, name, def)); }, [&] { var = conv(def); });
}
void LoadBool(bool& v, const char* key, const char* name, const char* def) { Row(v, key, name, def, CBoolText); }
void LoadInt(std::int16_t& v, const char* key, const char* name, const char* def) { Row(v, key, name, def, CIntText); }
void LoadLng(std::int32_t& v, const char* key, const char* name, const char* def) { Row(v, key, name, def, CLngText); }
void LoadText(std::string& v, const char* key, const char* name, const char* def) { v = Read(key, name, def); }

// An empty stored text counts as missing, so clearing the value brings the default back. The
// default gets the same clean-up: the blank at the end of the one for ImageClick_PageLinks becomes
// an empty last entry.
void ExtensionList(std::vector<std::string>& list, const char* name, const char* def) {
    std::string text = Read(kSetupKey, name, def);
    if (text.empty()) text = def;
    list = CleanUpExtensionList(SplitText(text, ','));
}

std::int32_t KernelSum(const std::array<std::int32_t, 9>& k) {
    std::int32_t sum = 0;
    for (auto w : k) sum += w;
    return sum;
}

}  // namespace

// Empty parts are kept: "a,,b" gives three parts and "a," gives two, the last one empty.
std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;  // as the runtime splits an empty text: no parts
    size_t start = 0;
    for (;;) {
        const auto p = text.find(separator, start);
        parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return parts;
        start = p + 1;
    }
}

std::string JoinText(const std::vector<std::string>& parts, const std::string& separator) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? separator : "") + parts[i];
    return s;
}

// The weights form a 3 by 3 grid with the centre in fifth place. More than 12 twips per pixel
// means fewer than 120 pixels per inch. The sums are 24 and 21, so both kernels meet the rule that
// LoadSharpenKernel applies to stored ones: a sum other than 0.
std::array<std::int32_t, 9> BuiltInSharpenKernel(int twipsPerPixelX) {
    if (twipsPerPixelX > 12) return {-1, -3, -1, -3, 40, -3, -1, -3, -1};
    return {0, -1, 0, -1, 25, -1, 0, -1, 0};
}



// A stored 0 stands for an eighth of the right-hand pane, and any width is raised to at least 46
// pixels. At 15 twips per pixel that minimum is 690: a pane of 8000 twips gives 1000, while one of
// 4000 gives 500 and so 690.
std::int16_t LeftPanelWidthFor(std::int16_t stored) {
    std::int16_t width = stored;
    if (width == 0) {
        IMainWindow* main = MainWindow();
        width = CIntValue((main ? main->RightPaneWidth() : 0) / 8);
    }
    const int minimum = 46 * winui::TwipsPerPixelX();
    if (width < minimum) width = static_cast<std::int16_t>(minimum);
    return width;
}

std::int16_t GetDefaultLeftPanelWidth() {
    // A stored width that is no 16-bit number counts as 0 (one eighth of the
    // pane): a damaged value must not stop the start.
    std::int16_t stored = 0;
    try {
        stored = CIntText(Read(kDefaultsKey, "DefaultLeftPanelWidth", "0"));
    } catch (const VbError&) {
        stored = 0;
    }
    return LeftPanelWidthFor(stored);
}

void LoadSharpenKernel() {
    auto& kernel = Settings.SharpenMatrix;
    const std::string text = Read(kSetupKey, "Thumbnail_Sharpness", "");
    const auto builtIn = BuiltInSharpenKernel(winui::TwipsPerPixelX());
    if (text.empty()) {
        kernel = builtIn;
        return;
    }
    const auto parts = SplitText(text, ',');
    // A kernel that is not nine numbers, or whose weights add up to 0,
    // cannot sharpen: the built-in one stands in for it.
    if (parts.size() != 9) {
        kernel = builtIn;
        return;
    }
    // The weights are gathered in a local array so that a bad one cannot leave a half-read kernel
    // in Settings.
    std::array<std::int32_t, 9> read{};
    try {
        for (size_t i = 0; i < 9; ++i) read[i] = CLngText(parts[i]);
    } catch (...) {
        kernel = builtIn;
        // The kernel is already usable here; the error goes on to Step, which reports it.
        throw;
    }
    kernel = KernelSum(read) != 0 ? read : builtIn;
}

void GetSetupValues() {
    auto& s = Settings;
    IMainWindow* main = MainWindow();
    // Step 1: idle transient state, then the bypass list.
    {
        // Flags not copied here return to their defaults, among them PreviousPanel and the image
        // download's user name and password. A flag added to ProgramFlags is reset too unless it
        // gets a line here.
        ProgramFlags idle;
        idle.AppClosing = Flags.AppClosing;
        idle.MarkImagesMode = Flags.MarkImagesMode;
        idle.OpenInNewPanelRequested = Flags.OpenInNewPanelRequested;
        idle.StartupFirstLoad = Flags.StartupFirstLoad;
        idle.ScriptNavigationSeen = Flags.ScriptNavigationSeen;
        idle.RestoreBandsAfterSlideShow = Flags.RestoreBandsAfterSlideShow;
        Flags = idle;
    }
    GetBypassURLs();

    // Rows 1 to 3.
    LoadBool(s.DisableScriptDebugErrorMsg, kSetupKey, "DisableScriptDebugErrorMsg", "True");
    // Switching the setting on also changes the browser's own value; when it is off, nothing is
    // written there.
    if (s.DisableScriptDebugErrorMsg) Write(kIEMainKey, "Disable Script Debugger", "yes");
    LoadText(s.SMTPServer, kSetupKey, "SMTPServer", "");
    LoadText(s.SMTPFrom, kSetupKey, "SMTPFrom", "");

    // Rows 4 to 8.
    LoadBool(s.PromptLocationEveryTime, kDefaultsKey, "PromptLocationEveryTime", "False");
    LoadBool(s.ShowThumbs, kDefaultsKey, "ShowThumbs", "True");
    LoadBool(s.ResizeDuringPreviewGeneration, kDefaultsKey, "ResizeDuringPreviewGeneration", "False");
    if (main) main->SetSaveAlwaysItemText("Always Prompt for Path=" + BoolText(s.PromptLocationEveryTime));
    LoadText(s.ImageSavePath, kDefaultsKey, "ImageSavePath", "");
    Step([&] { s.LeftPanelWidth = GetDefaultLeftPanelWidth(); }, [&] { s.LeftPanelWidth = LeftPanelWidthFor(0); });

    // Rows 9 to 11.
    LoadLng(s.SlideShowDisplayLength, kSetupKey, "SlideShowDisplayLength", "10");
    // The value is not kept in Settings; it goes only to the menu's check mark, when there is a
    // main window.
    bool autoLoop = true;
    LoadBool(autoLoop, kSetupKey, "SlideShowAutoLoop", "True");
    if (main) main->SetSlideShowAutoLoopChecked(autoLoop);
    LoadInt(s.SlideShowMode, kSetupKey, "SlideShowMode", "0");

    // Rows 12 to 38.
    LoadBool(s.DetectPageChanges, kSetupKey, "DetectPageChanges", "False");
    LoadBool(s.CheckAssoc, kSetupKey, "CheckAssoc", "True");
    LoadBool(s.SendEMailAlerts, kSetupKey, "SendEMailAlerts", "False");
    LoadBool(s.DialogBoxAlerts, kSetupKey, "DialogBoxAlerts", "False");
    LoadBool(s.TextSizeChangeOnly, kSetupKey, "TextSizeChangeOnly", "False");
    LoadBool(s.PageSizeIgnoreOtherDomains, kSetupKey, "PageSizeIgnoreOtherDomains", "True");
    LoadLng(s.SizeChangeThreshold, kSetupKey, "SizeChangeThreshold", "100");
    LoadInt(s.SizeChangeSlider, kSetupKey, "SizeChangeSlider", "1");
    LoadText(s.MailAddress, kSetupKey, "MailAddress", "");
    LoadInt(s.SingleModeTimer, kDefaultsKey, "SingleModeTimer", "300");
    LoadInt(s.MultiModeTimer, kDefaultsKey, "MultiModeTimer", "30");
    LoadBool(s.CloseHistoryOnLoad, kSetupKey, "CloseHistoryOnLoad", "True");
    LoadBool(s.CloseFavoritesOnLoad, kSetupKey, "CloseFavoritesOnLoad", "True");
    LoadBool(s.ViewFavoritesInMenu, kSetupKey, "ViewFavoritesInMenu", "False");
    LoadText(s.URL, kDefaultsKey, "URL", kDefaultURL);
    LoadBool(s.ViewAutoControlsToolBar, kSetupKey, "ViewAutoControlsToolBar", "True");
    LoadBool(s.ViewHotKeyListToolBarInNewRow, kSetupKey, "ViewHotKeyListToolBarInNewRow", "True");
    LoadBool(s.ViewHotKeyListToolBar, kSetupKey, "ViewHotKeyListToolBar", "True");
    LoadBool(s.ViewHotKeyListToolBarInOwnRow, kSetupKey, "ViewHotKeyListToolBarInOwnRow", "True");
    LoadInt(s.HotKeyListToolBarWidth, kSetupKey, "HotKeyListToolBarWidth", "0");
    LoadBool(s.ViewURLToolBarInOwnRow, kSetupKey, "ViewURLToolBarInOwnRow", "False");
    LoadBool(s.ViewURLToolBarAsNewRow, kSetupKey, "ViewURLToolBarAsNewRow", "False");
    LoadInt(s.URLToolBarWidth, kSetupKey, "URLToolBarWidth", "0");
    LoadBool(s.LoadHomePageOnStart, kSetupKey, "LoadHomePageOnStart", "True");
    LoadBool(s.StopPopUps, kSetupKey, "StopPopUps", "True");
    LoadBool(s.StopOpenOnClose, kSetupKey, "StopOpenOnClose", "True");
    LoadBool(s.StopNewWindow, kSetupKey, "StopNewWindow", "True");

    // Step 7.
    if (s.StopPopUps) {
        if (main) main->SetStatusPanelText(6, "Stop PopUps: ON");
    } else {
        if (main) main->SetStatusPanelText(6, "Stop PopUps: OFF");
        s.StopOpenOnClose = false;
        s.StopNewWindow = false;
    }

    // Step 8: the installed browser's version; a missing part is reported and stays 0.
    s.IEMajorVersion = s.IEMinorVersion = s.IEBuildNumber = s.IESubBuildNumber = 0;
    // "6.0.2900.2180" fills all four fields. With "6.0" the first two are set, the third pass
    // raises the error, and the other two keep their 0; Step reports once because the loop ends
    // there. A missing value splits into no parts and fails on the first pass.
    Step([&] {
        const auto parts = SplitText(GetRegStr(kIEKey, "Version", HKEY_LOCAL_MACHINE, false, ""), '.');
        std::int16_t* fields[] = {&s.IEMajorVersion, &s.IEMinorVersion, &s.IEBuildNumber, &s.IESubBuildNumber};
        for (size_t i = 0; i < 4; ++i) {
            if (i >= parts.size()) RaiseError(kErrSubscript);
            *fields[i] = CIntText(parts[i]);
        }
    });

    // Step 9: rows 39 to 41.
    ExtensionList(s.ImageClick_PageLinks, "ImageClick_PageLinks", "html, htm, asp,.cfm,com,dll, ");
    ExtensionList(s.ImageClick_ImageMM, "ImageClick_ImageMM",
                  "jpg, jpeg, .bmp, gif,giff, mpg, mpeg, tif, tiff, avi, rm, mov");
    ExtensionList(s.ImageSlideShowMM, "ImageSlideShowMM", "jpg, jpeg,gif,giff ,.bmp");

    // Step 10: rows 42 to 44.
    LoadBool(s.DebugBeeps, kSetupKey, "DebugBeeps", "False");
    Flags.RestoreBandsAfterSlideShow = true;
    LoadInt(s.SlideShowModeDefault, kDefaultsKey, "SlideShowModeDefault", "0");
    LoadBool(s.UseAutoCompleteinURL, kSetupKey, "UseAutoCompleteinURL", "True");
    // The bound of a wait for a browser's ready state; never reported, never 0.
    try {
        s.ReadyStateTimeOut = CLngText(Read(kSetupKey, "ReadyStateTimeOut", "15"));
    } catch (const VbError&) {
        s.ReadyStateTimeOut = 15;
    }
    if (s.ReadyStateTimeOut <= 0) s.ReadyStateTimeOut = 15;

    // Steps 11 to 14.
    GetWininetVersion();
    // No fallback is needed: LoadSharpenKernel stores the built-in kernel before it passes a
    // conversion error on.
    Step([] { LoadSharpenKernel(); });
    s.PrimaryMouseButtonKey = MouseButtonsSwapped() ? 2 : 1;
    Step([] { MakeCloseButtonPictures(); });
}

void GetBypassURLs() {
    auto& list = Settings.PopUpBypassURLs;
    // The list starts over with its one guaranteed entry, so that rule holds even when the key
    // cannot be read.
    list.assign(1, "");
    try {
        RegKeyInfo info;
        if (!GetRegKeyInfo(kBypassKey, HKEY_CURRENT_USER, info, true)) return;
        for (DWORD i = 0; i <= info.Values; ++i) {
            const std::string text = GetRegStrbyItemNum(kBypassKey, static_cast<std::int32_t>(i), HKEY_CURRENT_USER, true, "");
            if (text.empty()) continue;
            // An entry keeps the index of its registry value, and gaps become empty texts: with
            // values 0 and 2 set and value 1 empty, the list has three entries, the middle one
            // empty.
            if (i > 0 && list.size() < i + 1) list.resize(i + 1);
            list[i] = text;
        }
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("in GetBypassURLs Module\r\nError Number:" + std::to_string(e.number) + "\r\n, " + e.description,
                    true, false);
    }
}

// The result has one entry for each entry given, empty ones included, in the same order. If
// anything fails, the error is reported and the caller gets an empty list.
std::vector<std::string> CleanUpExtensionList(const std::vector<std::string>& list) {
    try {
        std::vector<std::string> out;
        out.reserve(list.size());
        for (std::string item : list) {
            if (!item.empty()) {
                item = platform::AsciiLower(item);
                const auto b = item.find_first_not_of(' ');
                // Blanks go before the dot is looked for, and everything up to the first dot is
                // then cut: " .BMP" becomes "bmp" and "a.gif" becomes "gif". An item of blanks
                // alone becomes an empty entry.
                item = b == std::string::npos ? "" : item.substr(b, item.find_last_not_of(' ') - b + 1);
                const auto dot = item.find('.');
                if (dot != std::string::npos) item = item.substr(dot + 1);
            }
            out.push_back(item);
        }
        return out;
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("Clean Up ImageClick Link/MM Array Module Error #: " + std::to_string(e.number) + "\r\n" +
                        e.description + "\r\nAutomated Image Download Mode may not work correctly " +
                        "until this is corrected.",
                    true, false);
        return {};
    }
}

void SaveSetupValues() {
    const auto& s = Settings;
    if (!Flags.SlideShowRunning) Write(kDefaultsKey, "ShowThumbs", BoolText(s.ShowThumbs));
    IMainWindow* main = MainWindow();
    // Without a main window the count is 0, which says nothing about the stored URLs; the removal
    // below is therefore skipped in that case.
    const int count = main ? main->URLListCount() : 0;
    for (int i = 0; i < count; ++i) Write(kTypedURLsKey, "url" + std::to_string(i + 1), main->URLListItem(i));
    // Entries beyond the list are gone from the URL box: drop them so a later
    // start does not bring them back.
    if (main) {
        // Names only: a value's data (a long URL, a number) must not end the walk.
        std::vector<std::string> stale;
        // Names are gathered first and deleted after the walk, because deleting during it would
        // shift the indexes of the values still to come.
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kTypedURLsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            char name[256];
            for (DWORD i = 0;; ++i) {
                // RegEnumValueA replaces cch with the name's length, so the full buffer size has
                // to be set again on each pass.
                DWORD cch = sizeof name;
                const LONG rc = RegEnumValueA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
                if (rc == ERROR_MORE_DATA) continue;  // a name this long is no url<n>
                if (rc != ERROR_SUCCESS) break;
                const std::string n(name, cch);
                // Only "url" in either letter case with one to five digits matches, which keeps
                // std::stol from throwing. With three URLs in the box, "url4" and "URL12" are
                // removed while "url3" and "url" stay.
                if (n.size() > 3 && n.size() < 9 && (n[0] | 0x20) == 'u' && (n[1] | 0x20) == 'r' &&
                    (n[2] | 0x20) == 'l' && n.find_first_not_of("0123456789", 3) == std::string::npos &&
                    std::stol(n.substr(3)) > count)
                    stale.push_back(n);
            }
            RegCloseKey(key);
        }
        for (const auto& n : stale) {
            // A value that cannot be deleted must not stop the others or the settings still to be
            // written below.
            try {
                DeleteRegValue(HKEY_CURRENT_USER, kTypedURLsKey, n);
            } catch (const VbError&) {
            }
        }
    }
    Write(kSetupKey, "StopPopUps", BoolText(s.StopPopUps));
    Write(kSetupKey, "StopOpenOnClose", BoolText(s.StopOpenOnClose));
    Write(kSetupKey, "StopNewWindow", BoolText(s.StopNewWindow));
    Write(kSetupKey, "CloseHistoryOnLoad", BoolText(s.CloseHistoryOnLoad));
    Write(kSetupKey, "CloseFavoritesOnLoad", BoolText(s.CloseFavoritesOnLoad));
    Write(kSetupKey, "ViewFavoritesInMenu", BoolText(s.ViewFavoritesInMenu));
    Write(kSetupKey, "UseAutoCompleteinURL", BoolText(s.UseAutoCompleteinURL));
    // The next load splits these texts at the commas again. A list that joins to an empty text
    // comes back as its default, because ExtensionList takes empty as missing.
    Write(kSetupKey, "ImageClick_PageLinks", JoinText(s.ImageClick_PageLinks, ","), false);
    Write(kSetupKey, "ImageClick_ImageMM", JoinText(s.ImageClick_ImageMM, ","), false);
    Write(kSetupKey, "ImageSlideShowMM", JoinText(s.ImageSlideShowMM, ","), false);
    Write(kSetupKey, "SlideShowDisplayLength", std::to_string(s.SlideShowDisplayLength));
    Write(kSetupKey, "SlideShowMode", std::to_string(s.SlideShowMode));
    Write(kDefaultsKey, "PromptLocationEveryTime", BoolText(s.PromptLocationEveryTime));
    Write(kDefaultsKey, "ImageSavePath", s.ImageSavePath);
}

void SaveToolbarSettings() {
    IMainWindow* main = MainWindow();
    if (!main) return;
    const auto& s = Settings;
    // Widths are read back as 16-bit numbers.
    auto width = [](double twips) {
        // 32767 is the largest signed 16-bit number: 40000 is stored as 32767 and a negative width
        // as 0.
        const double w = std::clamp(twips, 0.0, 32767.0);
        std::ostringstream text;
        text << static_cast<float>(w);
        return text.str();
    };
    // Registry value names ignore case, so this is the value that GetSetupValues reads as
    // ViewAutoControlsToolBar.
    Write(kSetupKey, "ViewAutoControlsToolbar", BoolText(main->AutoControlsToolBarChecked()));
    Write(kSetupKey, "URLToolBarNewRow", BoolText(main->BandNewRow("URL")));
    Write(kSetupKey, "ViewHotKeyListToolBar", BoolText(main->HotKeyListToolBarChecked()));
    Write(kSetupKey, "ViewHotKeyListToolBarInNewRow", BoolText(main->BandNewRow("HotKeyList")));
    Write(kSetupKey, "ViewHotKeyListToolBarInOwnRow", BoolText(s.ViewHotKeyListToolBarInOwnRow));
    Write(kSetupKey, "HotKeyListToolBarWidth", width(main->BandWidth("HotKeyList")));
    Write(kSetupKey, "ViewURLToolBarInOwnRow", BoolText(s.ViewURLToolBarInOwnRow));
    Write(kSetupKey, "ViewURLToolBarAsNewRow", BoolText(s.ViewURLToolBarAsNewRow));
    Write(kSetupKey, "URLToolBarWidth", width(main->BandWidth("URL")));
}

void LoadTypedURLs() {
    IMainWindow* main = MainWindow();
    if (!main) return;
    // The first missing or empty value ends the list, so the numbers must run without gaps. Each
    // URL goes in at its own index, url1 at 0, which keeps the stored order.
    for (int n = 1; n <= kTypedURLLimit; ++n) {
        const std::string url = Read(kTypedURLsKey, "url" + std::to_string(n), "");
        if (url.empty()) break;
        main->URLListInsert(url, n - 1);
    }
}

}  // namespace tabrelle
