// A panel's page-finished step, its row label, its back and forward lists,
// its user-click window and its page-change check.
#include <algorithm>
#include <limits>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/panels/alertmail.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr DISPID kLocationURL = 3;
constexpr DISPID kDocument = 18;
// The control's read of the engine's state of the top document's connection.
constexpr DISPID kSecureConnection = 45;
constexpr std::size_t kMaxTitle = 50;

// Turns a panel number into the index of its control. A number outside MapArray raises a subscript
// error instead of reading past the end.
std::int16_t ControlIndex(std::int16_t panel) {
    if (panel < 0 || static_cast<std::size_t>(panel) >= Panels.MapArray.size()) RaiseError(kErrSubscript);
    return Panels.MapArray[static_cast<std::size_t>(panel)];
}

// The control answers its members as properties or as methods.
Variant Read(IDispatch* element, DISPID id) {
    return lb::Invoke(element, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD);
}

std::string LocationOf(IDispatch* element) { return Read(element, kLocationURL).asString(); }

ComPtr<IDispatch> DocumentOf(IDispatch* element) { return Read(element, kDocument).asDispatch(); }

// An HTML document answers for its title; anything else shows its value.
enum class DocKind { Html, Other };
// Tells the kind by trying to read the title: success means HTML, an error means something else. A
// null document raises error 91 rather than counting as Other.
DocKind KindOf(IDispatch* doc) {
    if (!doc) RaiseError(91);
    try {
        lb::GetNamed(doc, "title");
        return DocKind::Html;
    } catch (...) {
        return DocKind::Other;
    }
}

// Runs one step and drops its error, so that steps wrapped separately fail separately and the code
// after them still runs.
template <class F>
void Skip(F f) {
    try {
        f();
    } catch (...) {
    }
}

// Adds in 64 bits and checks the range before narrowing: 2147483647 plus 1 raises an overflow
// error instead of wrapping to a negative size.
std::int32_t Add32(std::int32_t a, std::int64_t b) {
    const std::int64_t r = static_cast<std::int64_t>(a) + b;
    if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min())
        RaiseError(kErrOverflow);
    return static_cast<std::int32_t>(r);
}
}  // namespace

// ---- back and forward lists ----

bool AppendPageLeft(std::vector<FWBKEntry>& list, const FWBKEntry& entry, std::int16_t limit) {
    // Adds the entry at the end and keeps indexes 0 to limit, so at most limit + 1 entries. The
    // result is true only when the list was already longer than that on arrival. The limit must
    // not be negative: with 0 or more, an empty list takes the first branch and erase has an entry
    // to remove.
    bool overLimit = false;
    const std::int32_t u = static_cast<std::int32_t>(list.size()) - 1;
    if (u < limit) {
        if (u == -1)
            list.assign(1, entry);
        else if (list[static_cast<std::size_t>(u)].PageURL.empty())
            list[static_cast<std::size_t>(u)] = entry;
        else
            list.push_back(entry);
        return overLimit;
    }
    if (u > limit) {
        overLimit = true;
        list.resize(static_cast<std::size_t>(limit) + 1);
    }
    // The list is full: with a limit of 2 and entries A, B, C, adding D leaves B, C, D.
    list.erase(list.begin());
    list.push_back(entry);
    return overLimit;
}

void cSinkArrayClass::FWBK_Do_Array_Work(std::vector<FWBKEntry>& list) {
    try {
        // Files the page held in CurrentPageURL and CurrentPageTitle, so both must be up to date
        // before the call. A true result means the list had outgrown its limit, which is reported
        // after the list has been cut.
        if (AppendPageLeft(list, FWBKEntry{CurrentPageURL, CurrentPageTitle}, Panels.MaxFWBKLimit))
            PanelReport("Error in FWBK_Do_Array_Work: X > g_nMaxFWBK_Limit", true, false);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass FWBK_Do_Array_Work Module");
    }
}

void cSinkArrayClass::FixUP_FWBK_Button_DropDowns(const std::vector<FWBKEntry>& list, const std::string& buttonKey) {
    try {
        IPanelHost* host = PanelHost();
        if (!host) return;
        std::vector<std::pair<std::string, std::string>> items;
        // The lists hold the oldest page first; the menu is built backwards so that the latest
        // page stands on top.
        for (auto it = list.rbegin(); it != list.rend(); ++it) items.emplace_back(it->PageTitle, it->PageURL);
        host->SetButtonDropDown(buttonKey, items);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass FixUP_FWBK_Button_DropDowns Module");
    }
}

// Files the current page in one of the two lists and then sets the toolbar buttons. Type 0 files
// it under BACK, 1 under FORWARD, and 99 files nothing and just works out the buttons again.
void cSinkArrayClass::FWBK_DropDown(std::int16_t navigateType, std::int16_t /*navigateJump*/) {
    try {
        if (Flags.SlideShowRunning) return;
        const bool active = ElemNum == Panels.ActivePanel;
        if (navigateType != 99) {
            // ForwardBackToggle allows one filing and is used up here, so a second call for the
            // same navigation adds no duplicate entry.
            if (!ForwardBackToggle) return;
            ForwardBackToggle = false;
            if (CurrentPageTitle.size() > kMaxTitle) CurrentPageTitle.resize(kMaxTitle);
            if (navigateType == 0) {
                FWBK_Do_Array_Work(BackwardURLsArray);
                // The list belongs to the panel but the toolbar is shared, so a background panel
                // records its page without touching the menu. EnumDropFWBKDropDowns can show it
                // later.
                if (active) FixUP_FWBK_Button_DropDowns(BackwardURLsArray, "BACK");
            } else if (navigateType == 1) {
                FWBK_Do_Array_Work(ForwardURLsArray);
                if (active) FixUP_FWBK_Button_DropDowns(ForwardURLsArray, "FORWARD");
            } else {
                PanelReport("Error in FWBK_DropDown, Invalid Parameter Passed! (" + std::to_string(navigateType) + ")",
                            true, false);
                return;
            }
        }
        if (active) {
            IPanelHost* host = PanelHost();
            if (!host) return;
            // The empty entry a list is made with is no page to go to.
            const auto holdsPage = [](const std::vector<FWBKEntry>& list) {
                return std::any_of(list.begin(), list.end(), [](const FWBKEntry& e) { return !e.PageURL.empty(); });
            };
            // Both the menu and the list are asked: a menu built from nothing but an empty
            // placeholder has an item, yet the button must stay disabled.
            BackwardButtonState = host->ButtonDropDownCount("BACK") > 0 && holdsPage(BackwardURLsArray);
            host->SetItemEnabled("Toolbar2:BACK", BackwardButtonState);
            ForwardButtonState = host->ButtonDropDownCount("FORWARD") > 0 && holdsPage(ForwardURLsArray);
            host->SetItemEnabled("Toolbar2:FORWARD", ForwardButtonState);
        }
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass FWBK_DropDown Module");
    }
}

// Shows this panel's own lists and its last stored button states on the shared toolbar. Nothing is
// filed and the states are not worked out again.
void cSinkArrayClass::EnumDropFWBKDropDowns() {
    try {
        FixUP_FWBK_Button_DropDowns(BackwardURLsArray, "BACK");
        FixUP_FWBK_Button_DropDowns(ForwardURLsArray, "FORWARD");
        if (IPanelHost* host = PanelHost()) {
            host->SetItemEnabled("Toolbar2:BACK", BackwardButtonState);
            host->SetItemEnabled("Toolbar2:FORWARD", ForwardButtonState);
        }
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass EnumDropFWBKDropDowns Module");
    }
}

void cSinkArrayClass::reDimBackwardURLsArray(std::int16_t upperBound, bool preserve) {
    Skip([&] {
        if (!preserve) BackwardURLsArray.clear();
        // An upper bound of 3 gives four entries and -1 gives an empty list; lower values are held
        // at zero entries. Added entries have no address, which AppendPageLeft relies on to
        // recognise a placeholder.
        BackwardURLsArray.resize(static_cast<std::size_t>(std::max<std::int32_t>(upperBound + 1, 0)));
    });
}

void cSinkArrayClass::reDimForwardURLsArray(std::int16_t upperBound, bool preserve) {
    Skip([&] {
        // Without preserve the old entries go first, since resize alone would keep those that fit.
        if (!preserve) ForwardURLsArray.clear();
        ForwardURLsArray.resize(static_cast<std::size_t>(std::max<std::int32_t>(upperBound + 1, 0)));
    });
}

// ---- user-click window ----

void cSinkArrayClass::FireResetUserClickedTimer() {
    Skip([&] { SetPanelTimer(static_cast<int>(PanelTimer::ResetUserClicked), true); });
}

void cSinkArrayClass::StopResetUserClickedTimer() {
    Skip([&] { SetPanelTimer(static_cast<int>(PanelTimer::ResetUserClicked), false); });
}

// ---- row label ----

std::string PanelLabel(std::int16_t panel, const std::string& title) {
    // Panels are numbered from 0 but shown from 1: panel 0 with the title "Home" becomes "1.
    // Home".
    return std::to_string(panel + 1) + ". " + title;
}

// Sets DocTitle, which FixGridLabel later puts in the panel's row, and then files the page through
// FWBK_DropDown.
void cSinkArrayClass::GetDocName_Title() {
    try {
        ComPtr<IDispatch> element = PanelBrowser(ElemNum);
        ComPtr<IDispatch> doc = DocumentOf(element.get());
        if (!doc) {
            // The engine completes a navigation before the new page's
            // document can be read: the location stands in until its title
            // arrives (TitleChange).
            DocTitle = LocationOf(element.get());
        } else if (KindOf(doc.get()) == DocKind::Html) {
            const std::string title = lb::GetNamed(doc.get(), "title").asString();
            // An HTML page without a title is shown by its address, so the row does not end after
            // the number.
            DocTitle = title.empty() ? LocationOf(element.get()) : title;
        } else {
            DocTitle = lb::Get(doc.get(), 0).asString();
        }
        doc = nullptr;
        // A blank page is not filed, and ForwardBackToggle stays as it was for the next real
        // navigation.
        if (NavComURL != "about:blank") FWBK_DropDown(NavigateType, NavigateJump);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass GetDocName_Title Module");
    }
}

// Writes the label to the grid and to the view panel. The step number is raised before each stage,
// so that a report can tell how far the label got.
void cSinkArrayClass::FixGridLabel() {
    int step = 100;
    try {
        if (OnStopFired) return;
        IPanelHost* host = PanelHost();
        if (!host) return;
        step = 110;
        host->SetGridCurrentCell(ElemNum, 0);
        step = 120;
        const std::string label = PanelLabel(ElemNum, DocTitle);
        if (Settings.ShowThumbs) {
            host->SetGridCellText(ElemNum, label);
        } else {
            // Leaves 12 pixels of the column free, converted to twips: at 15 twips per pixel the
            // text gets 180 less than the column width.
            const auto width = static_cast<std::int32_t>(host->GridColumnWidth(0) - 12 * host->TwipsPerPixelX());
            host->SetGridCellText(ElemNum, host->FitTextToWidth(width, label));
        }
        step = 150;
        // The view panel can have fewer entries than there are panels, so the caption is set only
        // where an entry exists.
        if (host->ViewPanelEntryCount() > ElemNum) host->SetViewPanelEntryCaption(ElemNum, label);
        step = 160;
    } catch (...) {
        // The error is copied first, because the reads below can raise and swallow another one.
        const TrappedError e = CurrentError();
        // The document's kind only tells the debug code of a failure: read
        // then, not on every label (the page may not be read while the
        // engine waits for an answer).
        if (step == 120 && !InEngineNotification()) {
            try {
                ComPtr<IDispatch> doc = DocumentOf(PanelBrowser(ElemNum).get());
                if (!doc || KindOf(doc.get()) != DocKind::Html) step = 140;
            } catch (...) {
            }
        }
        PanelReport("Error: SinkArrayClass FixGridLabel Module" + std::string(kCrLf) + "Debug Code: " +
                        std::to_string(step) + kCrLf + "Error #: " + std::to_string(e.number) + kCrLf + e.description,
                    true, false);
    }
}

void cSinkArrayClass::assignURL_Titles(std::int16_t panel) {
    if (OnStopFired) return;
    CheckPanelNumber(panel, "assignURL_Titles");
    ComPtr<IDispatch> element;
    ComPtr<IDispatch> doc;
    // Each read is skipped on its own: if the title fails, the address is still taken, and a value
    // that could not be read keeps what it held before.
    Skip([&] { element = PanelBrowser(panel); });
    Skip([&] { doc = DocumentOf(element.get()); });
    Skip([&] { CurrentPageURL = LocationOf(element.get()); });
    Skip([&] { CurrentPageTitle = lb::GetNamed(doc.get(), "title").asString(); });
}

// ---- page finished ----

void cSinkArrayClass::Timer_PageTimeOut() {
    Skip([&] {
        // When DyingResetToggle is set, the Dying mark is lifted first; PageFinishedLoading
        // returns at once for a dying panel.
        if (DyingResetToggle) {
            DyingResetToggle = false;
            Dying = false;
        }
    });
    Navigating = false;
    JustMade = false;
    ReloadTrigger = true;
    UserClickedToggle = false;
    Skip([&] {
        if (BrowserWrapper) BrowserWrapper->DocFinished = true;
    });
    // Must be cleared before the call below, which does nothing while a stop is marked.
    OnStopFired = false;
    PageFinishedLoading();
}

// Runs the closing steps of a load in a fixed order: titles, scroll position, label, size check,
// width, toolbar and slide show, and at last the drawing timer and the finished mark. Several
// steps let events run, so Deleting, Dying and AppClosing are tested again between them. An early
// return leaves PageFinished as it was.
void cSinkArrayClass::PageFinishedLoading() {
    int step = 1000;
    // The panel may be renumbered or deleted while events run.
    const std::shared_ptr<cSinkArrayClass> keep = weak_from_this().lock();
    const auto gone = [&] { return Dying || Flags.AppClosing; };
    try {
        if (Deleting || Dying || Flags.AppClosing || OnStopFired) return;
        IPanelHost* host = PanelHost();
        if (!host) return;
        SinkRefreshRunning = false;
        step = 1010;
        const bool active = [&] { return ElemNum == Panels.ActivePanel; }();
        if (active) {
            step = 1012;
            host->StartDownloadAnimation();
            if (!host->IsMinimized()) {
                step = 1014;
                host->SetStatusPanelWidth(1, host->FitStatusPanels(true));
            }
        }
        step = 1020;
        // Focus is moved only while the program's window is in front, so a page finishing in the
        // background does not draw the focus to it.
        if (host->IsActiveWindow()) FocusActiveElement(Panels.ActivePanel);
        Flags.URLBoxNavigating = false;
        step = 1030;
        Panels.KeyNavigationPending = false;
        Panels.URLBoxEnterDown = false;
        if (Deleting) return;
        step = 1040;
        // Comes before the navigation type is reset and brings CurrentPageURL and CurrentPageTitle
        // up to date for the next filing in the lists.
        assignURL_Titles(ElemNum);
        step = 1042;
        // 0 is the type that FWBK_DropDown files under BACK, so a navigation that sets no type of
        // its own is treated as an ordinary one.
        NavigateType = 0;
        NavigateJump = 0;
        if (AutoLoading) {
            step = 1045;
            // Puts an auto-loading page back to its stored scroll position, except when previews
            // are made with resizing.
            if (!(Settings.ResizeDuringPreviewGeneration && Settings.ShowThumbs)) {
                step = 1050;
                if (Deleting) return;
                ComPtr<IDispatch> doc = DocumentOf(PanelBrowser(ElemNum).get());
                // A missing document or body goes to the handler at the end, so the later steps
                // are not run for this load.
                if (!doc) RaiseError(91);
                ComPtr<IDispatch> body = lb::GetNamed(doc.get(), "body").asDispatch();
                if (!body) RaiseError(91);
                lb::PutNamed(body.get(), "scrollTop", Variant(ScrollY));
                lb::PutNamed(body.get(), "scrollLeft", Variant(ScrollX));
            }
        }
        step = 1060;
        FixGridLabel();
        step = 1065;
        if (gone()) return;
        // Takes the base measure that later reloads are compared with. The trigger is cleared only
        // on success, so after a failed measure the next finished load tries again.
        if (PageSizeTrigger) {
            step = 1070;
            bool ok = false;
            GetPageTotalSizeFromArray(BaseSize, BaseTextSize, ok);
            step = 1075;
            if (ok) PageSizeTrigger = false;
        }
        step = 1080;
        if (AutoLoading) {
            step = 1081;
            // AutoReloaded is used up here, so one automatic reload leads to one comparison.
            if (AutoReloaded) {
                step = 1082;
                AutoReloaded = false;
                if (Settings.DetectPageChanges) {
                    step = 1084;
                    bool ok = false;
                    GetPageTotalSizeFromArray(CurrentSize, CurrentTextSize, ok);
                    step = 1086;
                    // ok need not be tested: a failed measure leaves both current sizes at 0, and
                    // SizeChangeAlerts gives no alert for 0.
                    CheckPageSize(BaseSize, BaseTextSize);
                }
                step = 1088;
            }
        }
        // The alert may have let events run.
        if (Deleting || gone()) return;
        step = 1090;
        const std::int16_t c = ControlIndex(ElemNum);
        if (!ForceResize && !Panels.JavaScriptClicked) {
            step = 1120;
            if (BrowserWrapper && host->BrowserWidth(c) > BrowserWrapper->Width()) {
                step = 11122;
                host->SetBrowserWidth(c, host->BrowserWidth(c));
            }
        } else {
            step = 1100;
            // Takes 10 pixels off the control's width, given in twips: 150 at 15 twips per pixel.
            host->SetBrowserWidth(c, host->BrowserWidth(c) - static_cast<std::int32_t>(10 * host->TwipsPerPixelX()));
            step = 1110;
        }
        Panels.JavaScriptClicked = false;
        step = 1130;
        // Asked again rather than taken from active above, because another panel may have come to
        // the front while events ran.
        if (ElemNum == Panels.ActivePanel) {
            step = 1140;
            if (Deleting) return;
            if (!Flags.StartupFirstLoad) {
                step = 1145;
                host->SetURLBoxLocked(false);
            }
            step = 1150;
            host->SetItemEnabled("vmuLinkedImageSlideShowAutoMode", false);
            host->SetItemEnabled("vmuLinkedImageSlideShowManualMode", false);
            if (Flags.SlideShowRunning) {
                step = 1160;
                host->ShowSlideStatus("Image Loaded.");
                host->SetItemEnabled("Toolbar3:Save", true);
                // In mode 0 the TimerSlideShow timer moves the show on, so a finished image either
                // starts the wait for the next one or carries out a pending pause.
                if (Settings.SlideShowMode == 0) {
                    step = 1165;
                    if (host->ItemTag("Toolbar3:Pause") == "X") {
                        // Pause was pressed while the image page loaded.
                        host->SetItemTag("Toolbar3:Pause", "");
                        if (gone()) return;
                        host->SetSingleTimer("TimerSlideShow", false, 0);
                        host->SetItemEnabled("Toolbar3:Stop", false);
                        host->ShowSlideStatus("Paused");
                        host->SetSingleTimer("TimerSlideShowInfoCaptionBlinker", true, 0);
                    } else {
                        step = 1170;
                        // The timer is stopped and the elapsed time set to 0 before it starts
                        // again, so the new image gets its full time and not the rest of the last
                        // wait.
                        host->SetSingleTimer("TimerSlideShow", false, 10);
                        host->SetSlideShowElapsed(0);
                        if (gone()) return;
                        host->SetSingleTimer("TimerSlideShow", true, 10);
                    }
                }
            }
            step = 1180;
            if (Deleting || gone()) return;
            host->ResizeWebBrowser(ElemNum);
            step = 1190;
            // Lets waiting events run once after the resize; the panel may be closing afterwards,
            // which is why gone() follows.
            PanelDoEvents(1);
            ForceResize = false;
            if (gone()) return;
        }
        step = 1200;
        if (Deleting) return;
        // The control index is looked up again, since the panel may have been renumbered while
        // events ran.
        const std::int16_t ci = ControlIndex(ElemNum);
        Flags.HotKeyNavigating = false;
        SinkRefreshDue = true;
        UpdatingSinkArray = false;
        SinkRefreshRunning = false;
        // The drawing timer is off while its interval changes and is started only after the page
        // timeout has been stopped.
        host->SetTimerEnabled(ci, PanelTimer::DrawThumb, false);
        step = 1210;
        if (Flags.MarkImagesMode) {
            step = 1220;
            host->SetTimerInterval(ci, PanelTimer::DrawThumb, 100);
        } else {
            step = 1230;
            host->SetTimerInterval(ci, PanelTimer::DrawThumb, 125);
        }
        if (gone()) return;
        step = 1240;
        host->SetTimerEnabled(ci, PanelTimer::PageTimeout, false);
        host->SetTimerEnabled(ci, PanelTimer::DrawThumb, true);
        if (Deleting) return;
        StatusBarOn = false;
        LoadedURL = LocationOf(PanelBrowser(ElemNum).get());
        step = 1250;
        UserClickedToggle = false;
        PageFinished = true;
        if (!Deleting && host->IsActiveWindow()) FocusActiveElement(Panels.ActivePanel);
        step = 1260;
    } catch (...) {
        // A failed step still counts the page as finished, so the panel is not left as loading for
        // good. The step number in the report shows where it broke off.
        const TrappedError e = CurrentError();
        PageFinished = true;
        UserClickedToggle = false;
        UserClicked = false;
        PanelReport(std::string("Error: SinkArrayClass, PageFinishedLoading Module.") + kCrLf + "Error #: " +
                        std::to_string(e.number) + kCrLf + ", " + e.description + kCrLf + "Element: " +
                        std::to_string(ElemNum) + kCrLf + " Deleting = " + BoolText(Deleting) + kCrLf +
                        "Debug Code: " + std::to_string(step),
                    true, false);
    }
}

// Brings the shared menus and toolbar in line with this panel once its page is done. It does
// nothing for a background panel, and while a slide show runs most items keep their state.
void cSinkArrayClass::ResetButtons_and_Menus() {
    try {
        if (ElemNum != Panels.ActivePanel) return;
        IPanelHost* host = PanelHost();
        if (!host) return;
        if (!Flags.StartupFirstLoad) host->SetURLBoxLocked(false);
        host->SetItemEnabled("fmuFilePrint", true);
        if (!Flags.SlideShowRunning) {
            // The step is a hook that may be unset, so it is tested before the call.
            if (Steps().UpdateCountdownCaption) Steps().UpdateCountdownCaption(ElemNum);
            host->SetItemEnabled("Toolbar2:STOP", false);
            host->SetItemEnabled("vmuViewSource", true);
            host->SetItemEnabled("favMnuAdd", true);
        }
        const bool autoLoading = Panel(ElemNum).AutoLoading;
        if (!Flags.SlideShowRunning) {
            if (autoLoading) {
                // An auto-loading panel gets no manual refresh. The other keys in the list below
                // keep their state here, apart from the save item, which is set further down.
                host->SetItemEnabled("Toolbar2:REFRESH", false);
            } else {
                for (const char* key : {"vmuViewLinkedImageSlideShow", "Toolbar2:REFRESH", "fmuFileSaveURL",
                                        "Toolbar2:PRINT", "vmuViewPageStats", "fmuFileMarkImages",
                                        "Toolbar2:MARKIMAGE", "Toolbar1:StartAutoLoad"})
                    host->SetItemEnabled(key, true);
            }
        }
        const bool autoLoadingNow = Panel(ElemNum).AutoLoading;
        if (!Flags.SlideShowRunning) {
            // Saving and the links view are enabled exactly when the panel is not auto-loading.
            host->SetItemEnabled("fmuFileSaveURL", !autoLoadingNow);
            host->SetItemEnabled("vmuViewLinks", !autoLoadingNow);
        }
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ResetButtons_and_Menus Module");
    }
}

void cSinkArrayClass::CheckProtocolSecurity(std::int16_t panel) {
    if (Panels.FormLoading || OnStopFired) return;
    CheckPanelNumber(panel, "CheckProtocolSecurity");
    // The padlock belongs to the page in front; selection sets it anew.
    if (ElemNum != Panels.ActivePanel) return;
    // The page may not be read while the engine waits for an answer, so the check is put off. The
    // later run uses the panel number it is handed then, not the one passed in here.
    if (InEngineNotification()) {
        AfterIdleForPanel(*this, [](std::int16_t p) { Panel(p).CheckProtocolSecurity(p); });
        return;
    }
    // If a read fails or there is no document, the padlock keeps its last state.
    Skip([&] {
        IPanelHost* host = PanelHost();
        if (!host || !BrowserWrapper) return;
        ComPtr<IDispatch> doc = BrowserWrapper->GetDocument();
        if (!doc) return;
        // Secure only when the engine received the page over a connection
        // whose certificate it accepted without any error, not merely when
        // the address says https.
        if (Read(PanelBrowser(ElemNum).get(), kSecureConnection).asBool())
            host->SetPadlock(host->TwipsPerPixelX() <= 12 ? 21 : 16, "Secure Page");
        else
            host->SetPadlock(0, "Non-Secure Page");
    });
}

// ---- page-change detection ----

void cSinkArrayClass::GetPageTotalSizeFromArray(std::int32_t& totalSize, std::int32_t& textSize, bool& ok) {
    // The results are set to 0 before anything is read and filled in together at the end, so a
    // caller sees a complete measure or zeros with ok false.
    textSize = 0;
    totalSize = 0;
    ok = false;
    std::string location;
    // Every read lets events run: the panel and the sinks being read are
    // held, and a list changed meanwhile (a navigation, a reload, a close)
    // leaves a part measure that is not given as the page's size.
    const std::shared_ptr<cSinkArrayClass> keep = weak_from_this().lock();
    try {
        location = LocationOf(PanelBrowser(ElemNum).get());
        if (location.empty()) return;
        CWinInet_URL top;
        if (!top.CrackUrl(location)) {
            PanelReport("Could not Parse WebBrowser's Domain Name in GetPageTotalSizeFromArray: 0" + std::string(kCrLf) +
                            kCrLf + "URL=" + location,
                        true, false);
            return;
        }
        PageHostName = top.HostHame();
        // The measure runs over a copy of the list, which holds every sink and gives the
        // comparison at the end something to check against.
        std::vector<std::shared_ptr<cClassOIESink>> sinks;
        for (std::int16_t i = 0; i <= UboundSink_Array(); ++i) sinks.push_back(SinkHeld(i));
        std::int32_t total = 0, text = 0;
        for (const auto& s : sinks) {
            if (Dying) return;
            CWinInet_URL u;
            // A document whose address cannot be parsed adds nothing, not even its images.
            if (!u.CrackUrl(s->DocURL())) continue;
            // The setting leaves out the text and HTML of documents from another host; their
            // images are still counted below.
            if (!(Settings.PageSizeIgnoreOtherDomains && u.HostHame() != PageHostName)) {
                text = Add32(text, s->OuterTextLength());
                total = Add32(total, s->OuterHTMLLength());
            }
            const std::int16_t images = s->ImageCount();
            for (std::int16_t j = 0; j < images; ++j) total = Add32(total, s->ImageSize(Variant(j)));
        }
        // Compares the pointers in order, so a sink added, removed or replaced during the reads
        // voids the measure.
        if (Dying || oIESinkArray != sinks) return;
        textSize = text;
        totalSize = total;
        ok = true;
    } catch (...) {
        const TrappedError e = CurrentError();
        PanelReport("Could not Parse WebBrowser's Domain Name in GetPageTotalSizeFromArray: " + std::to_string(e.number) +
                        kCrLf + e.description + kCrLf + "URL=" + location,
                    true, false);
    }
}

// 0 stands for a size not yet measured and gives no alert. The difference must exceed the
// threshold: with a base of 1000 and a threshold of 100, 1100 is quiet and 1101 alerts. It is
// taken in 64 bits so that it cannot overflow.
bool SizeChangeAlerts(std::int32_t current, std::int32_t base, std::int32_t threshold) {
    if (current == 0 || base == 0) return false;
    const std::int64_t d = static_cast<std::int64_t>(current) - base;
    return (d < 0 ? -d : d) > threshold;
}

void cSinkArrayClass::CheckPageSize(std::int32_t& baseSize, std::int32_t& baseTextSize) {
    try {
        // One measure decides: the text size if only text changes matter, else the total. The
        // result is stored before SoundAlarms is called, because that call overwrites the base
        // sizes.
        const bool alert = Settings.TextSizeChangeOnly
                               ? SizeChangeAlerts(CurrentTextSize, baseTextSize, Settings.SizeChangeThreshold)
                               : SizeChangeAlerts(CurrentSize, baseSize, Settings.SizeChangeThreshold);
        if (alert) SoundAlarms();
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass CheckPageSize Module");
    }
}

void cSinkArrayClass::SoundAlarms() {
    try {
        // The new sizes become the base before anything can fail or let events run, so the same
        // change is not found again at the next reload.
        BaseTextSize = CurrentTextSize;
        BaseSize = CurrentSize;
        // The mail lets events run: a second change of this page meanwhile
        // has been re-based above and raises no second alert.
        if (AlertRunning) return;
        // Kept alive while events run, until the flag is down again.
        const std::shared_ptr<cSinkArrayClass> keep = weak_from_this().lock();
        AlertRunning = true;
        // Lowers the flag on every way out, including an error. It is declared after keep and so
        // destroyed before it, which means the panel still exists when the flag is written.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{AlertRunning};
        ComPtr<IDispatch> doc = DocumentOf(PanelBrowser(ElemNum).get());
        if (!doc) RaiseError(91);
        const std::string text =
            "The Web Page Monitored at " + lb::GetNamed(doc.get(), "domain").asString() + ", has Changed Size.";
        doc = nullptr;
        // The mail goes out before the dialog, and the two settings work independently of each
        // other.
        if (Settings.SendEMailAlerts) SendAlertMail(text, "Tabrelle Alert!");
        if (Settings.DialogBoxAlerts) PanelReport(text, false, false);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass SoundAlarms Module");
    }
}

}  // namespace tabrelle
