/*
 * Works out the options dialog's layout, control states and texts, and carries its choices to and
 * from the settings. Load copies stored settings into OptionsControls, and later edits go through
 * SetChecked and SetSlider, whose change handlers keep dependent boxes and the pending threshold
 * in step. ApplyOptions then copies the controls into SettingsValues and the registry, and tells
 * the target what to refresh. The pop-up bypass functions stand apart from that path: they change
 * the shared Settings.PopUpBypassURLs list and its registry key as soon as they are called. There,
 * a list holding one empty string stands for an empty list.
 */
#include "app/dialogs/options/options_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/conversions.h"
#include "app/foundation/prompter.h"
#include "app/foundation/settings.h"
#include "app/foundation/utilities.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::options {

namespace {

constexpr const char* kCRLF = "\r\n";

// Whole twips, halves to even.
double Whole(double v) { return std::nearbyint(v); }

std::string Lower(std::string s) {
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives Boolean settings the text form used for them in the registry.
std::string BoolText(bool b) { return b ? "True" : "False"; }

void WriteSetup(const char* name, const std::string& value) {
    SetRegStr(kSetupKey, name, value, HKEY_CURRENT_USER, true);
}

}  // namespace

// Turns a slider position into a change threshold that grows with the distance n from the top end,
// where it is 0. In text-only mode it is 1.5 to the power n, rounded: n = 3 gives 3.375, so 3, and
// n = 10 gives 57.67, so 58. Otherwise it rises by 100 a step up to n = 10.
std::int32_t SizeChangeThresholdFor(int position, bool textOnly) {
    const int n = kSliderMax - position;
    if (n <= 0) return 0;
    if (textOnly) return static_cast<std::int32_t>(std::nearbyint(std::pow(3.0, n) / std::pow(2.0, n)));
    if (n <= 10) return n * 100;
    // Past ten steps the curve becomes exponential. The added 1000 carries on from the linear
    // part: n = 10 gives 1000, n = 11 gives 2048 / 11 + 1000, so 1186, and n = 12 gives 1341.
    return static_cast<std::int32_t>(std::nearbyint(std::pow(2.0, n) / n + 1000.0));
}

// ---- layout --------------------------------------------------------------------------

DialogLayout LayOut(const LayoutInput& in) {
    // Each box builds on earlier ones, so the order matters: tab strip, outer size, then the
    // buttons from right to left. With 15 twips per pixel, a 6000 by 4000 tab strip, 3 pixel
    // frames, a 19 pixel caption and 375 twip buttons, the strip starts at 75, 75 and the outer
    // size is 6240 by 4900.
    DialogLayout d;
    d.tabStrip = {5 * in.tppX, 5 * in.tppY, in.tabWidth, in.tabHeight};
    const TwipBox& t = d.tabStrip;
    d.outerWidth = Whole(2 * t.left + t.width + 2 * in.frameX * in.tppX);
    d.outerHeight = Whole(2 * t.left + t.height + 2 * in.frameY * in.tppY + in.caption * in.tppY + in.buttonHeight);

    // Help is right-aligned with the tab strip. Its top halves the space left below the strip
    // after the button height, then moves up by three frame heights. In the example that is 4075 +
    // (4900 - 4075 - 375) / 2 - 135 = 4165. The other buttons reuse this top.
    d.help = {Whole(t.left + t.width - in.helpWidth),
              Whole(t.top + t.height + (d.outerHeight - (t.top + t.height) - in.buttonHeight) / 2 -
                    3 * in.frameY * in.tppY),
              in.helpWidth, in.buttonHeight};
    // The side margin of the dialog doubles as the space between buttons, 120 twips in the
    // example.
    const double gap = (d.outerWidth - t.width) / 2;
    d.cancel = {Whole(d.help.left - in.cancelWidth - gap), d.help.top, in.cancelWidth, in.buttonHeight};
    d.ok = {Whole(d.cancel.left - in.okWidth - gap), d.help.top, in.okWidth, in.buttonHeight};

    // Edges are rounded to whole twips once here, so the page offsets below use the same rounded
    // values.
    const double edgeX = Whole(in.edgeX * in.tppX), edgeY = Whole(in.edgeY * in.tppY);
    d.page.left = t.left + edgeX;
    d.page.top = Whole(t.top + 3 * edgeY + (in.caption + in.edgeY) * in.tppY);
    // page.left already includes the strip's own offset, so it must be set before the width, as
    // page.top must be set before the height. With 2 pixel edges the example gives left 105, top
    // 480, width 5955 and height 3445.
    d.page.width = t.width - d.page.left + 2 * edgeX;
    d.page.height = Whole(t.height - d.page.top) - 5 * in.tppY;
    return d;
}

PopUpCaptions PlacePopUpCaptions(const LayoutInput& in, const TwipBox& page, const TwipBox& picture,
                                 double label12Height) {
    // Uses the same rounded edges as LayOut. Both captions share a left side, width and height to
    // the right of the picture, and the second sits one edge below the first, so label12 has to be
    // placed first.
    const double edgeX = Whole(in.edgeX * in.tppX), edgeY = Whole(in.edgeY * in.tppY);
    PopUpCaptions c;
    c.label12.top = picture.top;
    c.label12.left = picture.left + picture.width + 2 * edgeX;
    c.label12.width = page.width - (picture.left + picture.width + edgeX);
    c.label12.height = label12Height;
    c.label13.left = c.label12.left;
    c.label13.top = c.label12.top + c.label12.height + edgeY;
    c.label13.width = c.label12.width;
    c.label13.height = label12Height;
    return c;
}

// ---- controls -------------------------------------------------------------------------

const char* CheckName(Check c) {
    // Indexed directly by the Check value, so the order here must match the enum. A new check
    // needs its name at the same position.
    static const char* const names[kCheckCount] = {
        "ckDetectChanges",  "ckTextSizeChangeOnly", "ckIgnoreOtherDomains", "ckShowPageChangeDialogBox",
        "ckSendEMail",      "ckLoadHomePage",       "ckLoadSavedURLs",      "ckUseAutoComplete",
        "ckCheckAssoc",     "ckSuppressScriptError", "ckHotKeyListToolbar", "ckURLNewRow",
        "ckURLToolbar",     "ckStopPop",            "ckStopOpenOnClose",    "ckStopNewWindow",
        "ckPanelNoResizeOnRedraw"};
    return names[c];
}

OptionsControls::OptionsControls() {
    // Every box starts enabled, and the slider handler runs once so that the pending values and
    // the label match the starting position before Load is called.
    enabled_.fill(true);
    Slider1_Change();
}

// Runs the change handler only when the value really differs. This ends the recursion between
// handlers that set each other's boxes, but it also means that setting an unchanged value does not
// refresh dependent enabled states.
void OptionsControls::SetChecked(Check c, bool value) {
    if (checked_[c] == value) return;
    checked_[c] = value;
    Changed(c);
}

void OptionsControls::SetSlider(int position) {
    // Clamping comes before the comparison, so an out-of-range request for the end where the
    // slider already stands counts as no change.
    position = std::clamp(position, 0, kSliderMax);
    if (slider_ == position) return;
    slider_ = position;
    Slider1_Change();
}

// Recomputes the pending slider, threshold and label together. The threshold depends on
// ckTextSizeChangeOnly as well as on the position, so a change to that box also comes through
// here.
void OptionsControls::Slider1_Change() {
    pendingSlider_ = static_cast<std::int16_t>(slider_);
    pendingThreshold_ = SizeChangeThresholdFor(slider_, checked_[ckTextSizeChangeOnly]);
    valueLabel_ = std::to_string(pendingThreshold_);
}

// Makes the alert controls follow ckDetectChanges. Only enabled states change: a disabled box
// keeps its check mark, which is why MailFieldsMissing tests both.
void OptionsControls::SetupEnableDisable() {
    const bool on = checked_[ckDetectChanges];
    sliderFrameEnabled_ = on;
    scaleLabelsEnabled_ = on;
    enabled_[ckShowPageChangeDialogBox] = on;
    enabled_[ckSendEMail] = on;
    enabled_[ckTextSizeChangeOnly] = on;
}

// Applies the side effects of a box that has just changed; checked_ already holds the new value.
// Handlers call SetChecked in turn, so one change can run several cases.
void OptionsControls::Changed(Check c) {
    switch (c) {
        case ckDetectChanges:
        case ckSendEMail:
        case ckShowPageChangeDialogBox:
            SetupEnableDisable();
            break;
        case ckTextSizeChangeOnly:
            Slider1_Change();
            break;
        case ckStopPop:
            if (checked_[ckStopPop]) {
                // Switching blocking on enables both kinds and checks both. Load relies on setting
                // the kinds afterwards to bring back a stored choice of just one.
                enabled_[ckStopOpenOnClose] = enabled_[ckStopNewWindow] = true;
                SetChecked(ckStopOpenOnClose, true);
                SetChecked(ckStopNewWindow, true);
            } else {
                SetChecked(ckStopOpenOnClose, false);
                SetChecked(ckStopNewWindow, false);
                enabled_[ckStopOpenOnClose] = enabled_[ckStopNewWindow] = false;
            }
            break;
        case ckStopOpenOnClose:
            // Clearing one kind checks the other, so with blocking on the user can't clear both.
            // The chain stops there, because the case for the other box acts only when that box is
            // cleared.
            if (!checked_[ckStopOpenOnClose]) SetChecked(ckStopNewWindow, true);
            break;
        case ckStopNewWindow:
            if (!checked_[ckStopNewWindow]) SetChecked(ckStopOpenOnClose, true);
            break;
        case ckURLNewRow:
            enabled_[ckURLToolbar] = checked_[ckURLNewRow];
            break;
        case ckCheckAssoc:
            // Only a change from checked to clear asks the question. Answering No checks the box
            // again through SetChecked, and that second pass does not ask, because the box is then
            // checked.
            if (!checked_[ckCheckAssoc] &&
                MsgBox(kCheckAssocQuestion, vbYesNo | vbQuestion | 256u /* No is the default */) == vbNo)
                SetChecked(ckCheckAssoc, true);
            break;
        default:
            break;
    }
}

// Fills the controls through SetChecked, so change handlers run during loading too. Where a
// handler might be skipped because the value is unchanged, the dependent state is set explicitly
// as well.
void OptionsControls::Load(const SettingsValues& s, bool loadSavedURLs) {
    SetChecked(ckSuppressScriptError, s.DisableScriptDebugErrorMsg);
    SetChecked(ckLoadSavedURLs, loadSavedURLs);
    SetChecked(ckPanelNoResizeOnRedraw, !s.ResizeDuringPreviewGeneration);
    SetChecked(ckURLNewRow, s.ViewURLToolBarAsNewRow);
    // Needed even though the ckURLNewRow handler does the same: if the box already had this value,
    // the handler did not run.
    enabled_[ckURLToolbar] = s.ViewURLToolBarAsNewRow;
    SetChecked(ckURLToolbar, s.ViewURLToolBarInOwnRow);
    SetChecked(ckCheckAssoc, s.CheckAssoc);
    SetChecked(ckHotKeyListToolbar, s.ViewHotKeyListToolBarInOwnRow);
    // Sets the position directly and recomputes regardless of whether it moved. The stored
    // threshold is not read. If ckTextSizeChangeOnly changes further down, its handler computes
    // the threshold again with the new mode.
    slider_ = std::clamp<int>(s.SizeChangeSlider, 0, kSliderMax);
    Slider1_Change();
    SetChecked(ckIgnoreOtherDomains, s.PageSizeIgnoreOtherDomains);
    SetChecked(ckDetectChanges, s.DetectPageChanges);
    SetChecked(ckShowPageChangeDialogBox, s.DialogBoxAlerts);
    SetChecked(ckSendEMail, s.SendEMailAlerts);
    SetChecked(ckTextSizeChangeOnly, s.TextSizeChangeOnly);

    // Pop-up boxes. With blocking on and neither kind chosen, the dialog
    // shows "Open on Close" checked; the setting itself changes only on OK.
    const bool forceOpenOnClose = s.StopPopUps && !s.StopOpenOnClose && !s.StopNewWindow;
    // The ckStopPop box must be set before the two kinds, since its handler changes both of them.
    if (s.StopPopUps) {
        SetChecked(ckStopPop, true);
        enabled_[ckStopOpenOnClose] = enabled_[ckStopNewWindow] = true;
    } else {
        SetChecked(ckStopPop, false);
        enabled_[ckStopOpenOnClose] = enabled_[ckStopNewWindow] = false;
    }
    // With blocking on and only StopNewWindow stored, both boxes are checked by now. Clearing this
    // one leaves the other checked, and the next line confirms it. With neither kind stored, this
    // box stays checked and the next line clears the other.
    SetChecked(ckStopOpenOnClose, s.StopOpenOnClose || forceOpenOnClose);
    SetChecked(ckStopNewWindow, s.StopNewWindow);

    SetChecked(ckLoadHomePage, s.LoadHomePageOnStart);
    SetChecked(ckUseAutoComplete, s.UseAutoCompleteinURL);
    MailAddress = s.MailAddress;
    SMTPServer = s.SMTPServer;
    SMTPFrom = s.SMTPFrom;
    // Runs once more after all boxes are set, in case ckDetectChanges was unchanged and its
    // handler did not run.
    SetupEnableDisable();
}

// ---- OK -----------------------------------------------------------------------------

bool BlankText(const std::string& text) {
    // Empty text counts as blank, since all_of is true for an empty range.
    return std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
}

// The mail fields matter only if e-mail alerts are both checked and enabled. With change detection
// off the box is disabled, so empty fields are accepted even if it is still checked.
bool MailFieldsMissing(const OptionsControls& c) {
    return c.Checked(ckSendEMail) && c.Enabled(ckSendEMail) &&
           (BlankText(c.SMTPServer) || BlankText(c.MailAddress) || BlankText(c.SMTPFrom));
}

namespace {
std::string Trimmed(const std::string& text) {
    const auto b = text.find_first_not_of(" \t\r\n");
    // Text made up only of these characters has no first position to cut from, so it becomes an
    // empty string.
    if (b == std::string::npos) return {};
    const auto e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}
}  // namespace

// Commits the controls to s, the registry and the target. Fields of s are set before the target
// calls that follow them, so a target that reads the same settings sees the new values. Panels are
// reloaded last, once every choice is in place.
void ApplyOptions(const OptionsControls& c, SettingsValues& s, IOptionsTarget& target) {
    // Script errors.
    s.DisableScriptDebugErrorMsg = c.Checked(ckSuppressScriptError);
    // The Internet Explorer value is written only when the option is on. Turning it off changes
    // just the program's own setting.
    if (s.DisableScriptDebugErrorMsg)
        SetRegStr(kIEMainKey, "Disable Script Debugger", "yes", HKEY_CURRENT_USER, true);
    WriteSetup("DisableScriptDebugErrorMsg", BoolText(s.DisableScriptDebugErrorMsg));

    // Thumbnail resizing.
    const bool resize = !c.Checked(ckPanelNoResizeOnRedraw);
    // The grid is refreshed and the thumbnails redrawn only if the choice differs from the stored
    // one. The registry value is written either way.
    if (resize != s.ResizeDuringPreviewGeneration) {
        s.ResizeDuringPreviewGeneration = resize;
        target.RefreshGridRows();
        target.AdjustGridWidth(false);
        target.RedrawAllThumbs();
    }
    SetRegStr(kDefaultsKey, "ResizeDuringPreviewGeneration", BoolText(resize), HKEY_CURRENT_USER, true);

    s.StopPopUps = c.Checked(ckStopPop);
    target.SetStatusPanelText(6, s.StopPopUps ? "Stop PopUps: ON" : "Stop PopUps: OFF");
    // This choice goes only to the registry here, just as Load receives it as a separate argument
    // and not through SettingsValues.
    WriteSetup("LoadSavedURLSonStartup", BoolText(c.Checked(ckLoadSavedURLs)));

    s.StopOpenOnClose = c.Checked(ckStopOpenOnClose);
    s.StopNewWindow = c.Checked(ckStopNewWindow);
    // Applies the same rule as Load: blocking with neither kind chosen becomes blocking on close.
    // It has to run before the three values are written.
    if (s.StopPopUps && !s.StopOpenOnClose && !s.StopNewWindow) s.StopOpenOnClose = true;
    WriteSetup("StopPopUps", BoolText(s.StopPopUps));
    WriteSetup("StopOpenOnClose", BoolText(s.StopOpenOnClose));
    WriteSetup("StopNewWindow", BoolText(s.StopNewWindow));

    s.CheckAssoc = c.Checked(ckCheckAssoc);
    WriteSetup("CheckAssoc", BoolText(s.CheckAssoc));
    s.LoadHomePageOnStart = c.Checked(ckLoadHomePage);
    WriteSetup("LoadHomePageOnStart", BoolText(s.LoadHomePageOnStart));
    s.UseAutoCompleteinURL = c.Checked(ckUseAutoComplete);
    WriteSetup("UseAutoCompleteinURL", BoolText(s.UseAutoCompleteinURL));

    s.PageSizeIgnoreOtherDomains = c.Checked(ckIgnoreOtherDomains);
    WriteSetup("PageSizeIgnoreOtherDomains", BoolText(s.PageSizeIgnoreOtherDomains));

    s.DetectPageChanges = c.Checked(ckDetectChanges);
    if (s.DetectPageChanges) target.SetActivePageSizeTrigger();
    WriteSetup("DetectPageChanges", BoolText(s.DetectPageChanges));

    s.DialogBoxAlerts = c.Checked(ckShowPageChangeDialogBox);
    WriteSetup("DialogBoxAlerts", BoolText(s.DialogBoxAlerts));

    s.SendEMailAlerts = c.Checked(ckSendEMail);
    s.TextSizeChangeOnly = c.Checked(ckTextSizeChangeOnly);
    s.ViewURLToolBarAsNewRow = c.Checked(ckURLNewRow);
    s.ViewURLToolBarInOwnRow = c.Checked(ckURLToolbar);
    s.ViewHotKeyListToolBarInOwnRow = c.Checked(ckHotKeyListToolbar);
    // SaveToolbarSettings takes no arguments, so the toolbar fields of s have to be filled in
    // first.
    target.SaveToolbarSettings();

    // The slider's values take effect here, not while the dialog is open.
    s.SizeChangeSlider = c.PendingSlider();
    s.SizeChangeThreshold = c.PendingThreshold();
    WriteSetup("TextSizeChangeOnly", BoolText(s.TextSizeChangeOnly));
    WriteSetup("SendEMailAlerts", BoolText(s.SendEMailAlerts));
    WriteSetup("SizeChangeSlider", std::to_string(s.SizeChangeSlider));
    WriteSetup("SizeChangeThreshold", std::to_string(s.SizeChangeThreshold));

    s.MailAddress = Trimmed(c.MailAddress);
    WriteSetup("MailAddress", s.MailAddress);
    s.SMTPServer = Trimmed(c.SMTPServer);
    WriteSetup("SMTPServer", s.SMTPServer);
    s.SMTPFrom = Trimmed(c.SMTPFrom);
    WriteSetup("SMTPFrom", s.SMTPFrom);

    // The reloads and the timer call happen on every OK, even if no option was changed.
    const int panels = target.PanelCount();
    for (int i = 0; i < panels; ++i) target.ReloadCurrentURL(i);
    target.EnableTimerFixAssociations();
}

// ---- bypass list ---------------------------------------------------------------------

namespace {

// Ignores case, so a domain can't be added twice in different spellings of case.
bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

}  // namespace

std::string BypassDomainForHost(const std::string& host) { return RegistrableDomain(host); }

// Adds the registrable domain of the URL, not the URL itself. The registry is written before the
// list changes, so a failure leaves the list's entries as they were.
BypassResult BypassAdd(const std::string& url) {
    auto& list = Settings.PopUpBypassURLs;
    if (list.empty()) list.assign(1, "");
    CWinInet_URL parts;
    if (!parts.CrackUrl(url)) return {false, "Error in AddURLtoBypass, Could Not get Domain Host Name from Current URL"};
    const std::string domain = BypassDomainForHost(parts.HostHame());
    if (domain.empty()) return {false, "Error in AddURLtoBypass, Could not Parse Domain Host Name from Current URL"};
    for (const auto& entry : list)
        if (SameText(entry, domain)) return {false, "This Domain, " + domain + ", is already in the bypass list."};
    // The value name is the next index. A list holding only the empty placeholder counts as 0, so
    // the first domain is stored under "0"; with two entries the new one goes under "2".
    const std::size_t n = (list.size() == 1 && list[0].empty()) ? 0 : list.size();
    if (SetRegStr(kBypassKey, std::to_string(n), domain, HKEY_CURRENT_USER, true) == "Error")
        return {false, "Error in AddURLtoBypass, writing Registry String"};
    // For the placeholder case this keeps the size at 1 and the new domain replaces the empty
    // string; otherwise the list grows by one.
    list.resize(n + 1);
    list[n] = domain;
    return {true, {}};
}

// Leaves out the empty placeholder, so an empty bypass list shows no rows.
std::vector<std::string> BypassRows(const std::vector<std::string>& list) {
    std::vector<std::string> rows;
    for (const auto& e : list)
        if (!e.empty()) rows.push_back(e);
    return rows;
}

// Removes one domain by erasing it from the list, rewriting the registry values from index 0, then
// deleting the names no longer used. Deleting the first of three entries writes the other two to
// "0" and "1" and removes "2". The row may go only if every step succeeded.
BypassDeleteResult BypassDelete(const std::string& item) {
    BypassDeleteResult r;
    auto& list = Settings.PopUpBypassURLs;
    auto reload = [&] {
        GetBypassURLs();
        r.reloaded = true;
    };
    RegKeyInfo info;
    if (!GetRegKeyInfo(kBypassKey, HKEY_CURRENT_USER, info, true)) return r;
    if (info.Values == 0) {
        r.errors.push_back("Error in PopupBypassDelete, No Registry Entries found for PopupBypass??? " + item +
                           " in list???");
        return r;
    }
    // An exact, case-sensitive match, unlike the check in BypassAdd, so the caller must pass the
    // text as it stands in the list.
    const auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end()) {
        r.errors.push_back("Error in PopupBypassDelete, could not locate " + item + " in list???");
        // A missing item suggests that the list and the dialog disagree, so the list is loaded
        // again and the caller is told through reloaded.
        reload();
        return r;
    }
    list.erase(found);
    // Restores the placeholder after the last domain is gone. The count is then 0, nothing is
    // rewritten, and every value left in the key becomes surplus.
    if (list.empty()) list.assign(1, "");
    const bool emptyList = list.size() == 1 && list[0].empty();
    const std::size_t count = emptyList ? 0 : list.size();

    // Rewrite first, then drop what is left over: a failure never leaves
    // the key emptier than the list.
    bool failed = false;
    std::set<std::string> keep;
    for (std::size_t i = 0; i < count; ++i) {
        keep.insert(std::to_string(i));
        // A failed write is recorded but the loop goes on, so the remaining entries still get
        // their new index.
        if (SetRegStr(kBypassKey, std::to_string(i), list[i], HKEY_CURRENT_USER, true) == "Error") {
            r.errors.push_back("Error in PopupBypassDelete, could not add registry key in cleanup area.");
            failed = true;
        }
    }
    // The key is queried again because the rewrite may have changed its number of values.
    RegKeyInfo now;
    if (!GetRegKeyInfo(kBypassKey, HKEY_CURRENT_USER, now, true)) {
        r.errors.push_back("Error in PopupBypassDelete, could not Get Reg Item Info in cleanup area.");
        reload();
        return r;
    }
    // Names are collected before anything is deleted, because deleting a value while enumerating
    // by position would shift the later ones and skip some.
    std::vector<std::string> surplus;
    for (DWORD i = 0; i < now.Values; ++i) {
        const std::string name =
            GetRegItemNamebyItemNum(kBypassKey, static_cast<std::int32_t>(i), HKEY_CURRENT_USER, true, "");
        if (!keep.count(name)) surplus.push_back(name);
    }
    for (const auto& name : surplus) {
        bool removed = false;
        // An exception counts as a failed removal, so it takes the same error path as a false
        // result.
        try {
            removed = DeleteRegValue(HKEY_CURRENT_USER, kBypassKey, name);
        } catch (...) {
            removed = false;
        }
        if (!removed) {
            r.errors.push_back("Error in PopupBypassDelete, could not remove registry key in cleanup area.");
            failed = true;
            break;
        }
    }
    // After a failure the list in memory may no longer match the key, so it is loaded again and
    // the row stays.
    if (failed) reload();
    r.removeRow = !failed;
    return r;
}

// ---- extension lists ----------------------------------------------------------------

ExtensionEditor ExtensionEditorFor(int which) {
    // One row for each list, in the order of the which index. The setting names match the fields
    // returned by ExtensionList, so the two must be changed together.
    struct Row {
        const char* button;
        const char* setting;
        const char* title;
        const char* lineA;
        const char* lineB;
        const char* defaults;
    };
    static const Row rows[3] = {
        {"cbEditWebExtensions", "ImageClick_PageLinks", "Hyperlink Extensions/Image Download Mode",
         "Enter the File Extensions for Determining if a link is a link to a web page ",
         "in Image Download Mode.  Enter the extensions separated by commas.",
         "The defaults that shipped with Tabrelle are: html,htm,asp,cfm,com,dll"},
        {"cbEditImageExtensions", "ImageClick_ImageMM", "Image Type Image Download Mode",
         "Enter the File Extensions for Determining if a link is a link to a Hi-Res Image ",
         "in Image Download Mode.  Enter the extensions separated by commas.",
         "The defaults that shipped with Tabrelle are: jpg,jpeg,bmp,gif,giff,mpg,mpeg,tif,tiff,avi,rm"},
        {"cbEditSlideShowExtensions", "ImageSlideShowMM", "Image Types for Slideshow",
         "Enter the File Extensions for Determining if a link to a Hi-Res Image is to be used ",
         "in Linked Image Slideshow Mode.  Enter the extensions separated by commas.",
         "The defaults that shipped with Tabrelle are: jpg,jpeg,bmp,gif,giff"},
    };
    // An index outside 0 to 2 uses the nearest row, so the table is not read out of bounds.
    const Row& r = rows[std::clamp(which, 0, 2)];
    std::string prompt = "PLEASE  ONLY  PROCEED  IF  YOU  UNDERSTAND  FILE  EXTENSIONS  AND  FILE  TYPES.";
    prompt += kCRLF;
    prompt += kCRLF;
    prompt += std::string(r.lineA) + r.lineB + kCRLF + kCRLF + r.defaults + kCRLF + kCRLF;
    if (which == 2) prompt += std::string("If ad banners are causing problems, remove gif & giff from the list") + kCRLF + kCRLF;
    prompt += "Any changes will be committed when OK is clicked.";
    return {r.button, r.setting, r.title, prompt};
}

// Returns a reference into s, so changes made through it alter the settings directly, and it is
// valid only as long as s is.
std::vector<std::string>& ExtensionList(SettingsValues& s, int which) {
    switch (which) {
        case 0:
            return s.ImageClick_PageLinks;
        case 1:
            return s.ImageClick_ImageMM;
        default:
            return s.ImageSlideShowMM;
    }
}

// Returns nothing for an empty answer or one with no entries left after cleaning, so a returned
// list has at least one extension and the caller can tell when there is nothing to store.
std::optional<std::vector<std::string>> ExtensionAnswer(const std::string& answer) {
    if (answer.empty()) return std::nullopt;
    std::vector<std::string> kept;
    for (auto& e : CleanUpExtensionList(SplitText(answer, ',')))
        if (!e.empty()) kept.push_back(e);
    if (kept.empty()) return std::nullopt;
    return kept;
}

// ---- help ------------------------------------------------------------------------------

std::string HelpTopicForTab(int tab) {
    // Tabs are counted from 1 here. Tabs 5 and 6 share a page, and a number outside 1 to 8 opens
    // the introduction.
    switch (tab) {
        case 1:
            return "configure_autobrowsing.htm";
        case 2:
            return "configure_emailalerts.htm";
        case 3:
            return "configure_miscellaneous_options.htm";
        case 4:
            return "configure_toolbar_options.htm";
        case 5:
        case 6:
            return "configure_stop_popups_options.htm";
        case 7:
            return "configure_automation_options.htm";
        case 8:
            return "configure_webpanel.htm";
        default:
            return "intro.htm";
    }
}

std::string TestMailNotice() {
    return std::string("This will send a test message to the E-Mail Address that you've entered.") +
           " If it's successful then press the OK button on the Alert Configuration Dialog Box, " +
           " otherwise change the Information in the From Address, SMTP Server, and E-Mail Address fields until "
           "it's successful." +
           kCRLF + "For more information, please select Help|View Help File from the Main Tabrelle Menu.";
}

}  // namespace tabrelle::options
