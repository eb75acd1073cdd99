/*
 * Keeps the library's shared values and turns check boxes into a bit mask and back. Each value is
 * a function-local static, made on first use and handed out by reference, so a write through it is
 * seen by all callers.
 */
#include "cleanup/wiper/modWiper.h"

#include <filesystem>

#include "cleanup/wiper/frmWiper.h"
#include "platform/com/server.h"
#include "platform/winui/prompter.h"

namespace wiper {

WipePaths& LibraryPaths() {
    static WipePaths paths;
    return paths;
}

std::int32_t& CheckBoxDefaults() {
    static std::int32_t mask = 0;
    return mask;
}

bool& DeleterListWritten() {
    static bool written = false;
    return written;
}

std::string LibraryFolder() {
    // The address of this very function picks the library's own module, not the host program's.
    const std::string self = com::ModulePathOf(reinterpret_cast<const void*>(&LibraryFolder));
    return std::filesystem::path(self).parent_path().string();
}

void SetCheckBoxDefaults(frmWiper& form) {
    form.SetSuppressCookieWarning(true);
    // Cleared first, so boxes ticked earlier do not stay on beside the mask's.
    for (WipeBox box : {WipeBox::Cache, WipeBox::Deep, WipeBox::History, WipeBox::Cookies}) form.SetBox(box, false);
    const std::int32_t mask = CheckBoxDefaults();
    if (mask & kMaskCache) form.SetBox(WipeBox::Cache, true);
    if (mask & kMaskHistory) form.SetBox(WipeBox::History, true);
    if (mask & kMaskDeep) form.SetBox(WipeBox::Deep, true);
    if (mask & kMaskCookies) form.SetBox(WipeBox::Cookies, true);
    form.SetSuppressCookieWarning(false);
}

std::int32_t GetCheckBoxDefaults(frmWiper* form) {
    if (!form) return 0;
    // Cache and Cookies ticked give 2 + 16 = 18.
    return (form->Ticked(WipeBox::Cache) ? kMaskCache : 0) + (form->Ticked(WipeBox::History) ? kMaskHistory : 0) +
           (form->Ticked(WipeBox::Deep) ? kMaskDeep : 0) + (form->Ticked(WipeBox::Cookies) ? kMaskCookies : 0);
}

void ShowWiperError(const std::string& text, bool isError) {
    winui::MsgBox(isError ? "ERROR - " + text : text, winui::vbOKOnly | winui::vbCritical, "Error in Wiper");
}

}  // namespace wiper
