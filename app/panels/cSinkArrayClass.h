#pragma once
// The panel state object: one per web panel, at the panel's number in
// SinkArray. It carries the panel's state, owns its browser wrapper, its
// document sinks and its thumbnail image, and keeps the panel's sink list.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace tabrelle {

class CustomWB;
class cClassOIESink;

struct LinkRecord {
    std::string hRef, Text, ParentURL, Caption;
    bool IsSSImage = false;
};
struct FWBKEntry {
    std::string PageURL, PageTitle;
};

class cSinkArrayClass;
// Steps of the panel's later work that the procedures here call. Those
// marked "own" run the panel's own member while unset; a test may put a
// recorder in their place. The others do nothing while unset and are
// filled in by the code that does that work.
struct PanelSteps {
    std::function<void(cSinkArrayClass&)> enumLinksMenu, ToggleSSButton,
        // own: runs the panel's own step unless a test puts another in.
        PageFinishedLoading, ClearDrawThumb, ClearThumbPBar;
    // own
    std::function<void(cSinkArrayClass&, bool rebuild)> FixUPImageObj;
    std::function<void(cSinkArrayClass&, bool showNow)> BlitLittleButton;
    std::function<void(cSinkArrayClass&, std::int32_t colour, bool showNow, std::int32_t topLine)> ThumbOutline;
    // own: the clock drawn on the thumbnail of an auto-loading panel.
    std::function<void(cSinkArrayClass&, bool showNow)> BlitSmallClock;
    std::function<void(std::int16_t panel)> UpdateCountdownCaption, ShowAutoLoadingStatus, UpdateNavButtons;
    std::function<void()> ShowRotationStatus;
};
PanelSteps& Steps();

class cSinkArrayClass : public std::enable_shared_from_this<cSinkArrayClass> {
public:
    cSinkArrayClass();
    ~cSinkArrayClass();
    cSinkArrayClass(const cSinkArrayClass&) = delete;
    cSinkArrayClass& operator=(const cSinkArrayClass&) = delete;

    // A number that stays with the object while its panel number changes.
    std::uint64_t Id() const { return id_; }

    // ---- owned objects ----
    std::shared_ptr<CustomWB> BrowserWrapper;
    ComPtr<IDispatch> ThumbImage;  // the thumbnail's image object, when made
    std::vector<std::shared_ptr<cClassOIESink>> oIESinkArray;
    bool sinkArrayDimensioned = false;
    std::vector<LinkRecord> LinksArray;
    bool linksDimensioned = false;
    std::vector<FWBKEntry> BackwardURLsArray, ForwardURLsArray;
    bool fwbkDimensioned = true;
    ComPtr<IDispatch> ActiveElementTracker;

    // ---- identity and navigation ----
    std::int16_t ElemNum = 0;
    std::string LoadedURL, DocTitle, NavComURL, CurrentPageURL, CurrentPageTitle;
    std::int16_t NavigateType = 0, NavigateJump = 0;
    bool Navigating = false, BareRun = false, BeforeNavLogicOverRide = false, CheckTypedURL = false,
         JustMade = false, OpenedNewWindow = false, HoldUpNavigate = false, ForwardBackToggle = false,
         BackwardButtonState = false, ForwardButtonState = false;
    std::int16_t FrameUserClicked = 0;
    bool UserClicked = false, UserClickedToggle = false, PopUpWindow = false, JavaScriptClick = false,
         JavaScriptBailOut = false, ClickOverRide = false, ImageModeReNavigateToggle = false;

    // ---- page load and page finished ----
    bool PageFinished = false, SinkRefreshRunning = false, SinkRefreshDue = false, OnStopFired = false,
         ReloadTrigger = false, Dying = false, DyingResetToggle = false, Deleting = false, ForceResize = false,
         StatusBarOn = false;
    std::int32_t ScrollX = 0, ScrollY = 0;
    bool UpdatingSinkArray = false, UpdateSinkarrayCull = false, InEnumLinks = false, SetStopLinks = false;
    std::int16_t SlideShowImageTotal = 0;

    // ---- auto-loading and page change ----
    bool AutoLoading = false;
    std::int16_t SecondTimer = 0, ReloadInterval = 0;
    std::int32_t TickCounter = 0, ReloadCounter = 0;
    Variant ReloadURLArg;
    bool AutoReloaded = false;
    std::int32_t SizeChangeThreshold = 0;
    bool TextSizeChangeOnly = false;
    std::string ChangeMode;
    bool PageSizeTrigger = false;
    std::int32_t BaseSize = 0, CurrentSize = 0, BaseTextSize = 0, CurrentTextSize = 0;
    std::string PageHostName;
    bool AlertRunning = false;  // an alert of this panel is being given

    // ---- thumbnail ----
    bool DrawingThumb = false;
    std::int16_t StartupThumbRetries = 0;
    double AvgPercentDone = 0;
    bool InProgressUpdate = false;
    std::uint32_t ThumbOutlineColor = 0;
    // Counts the draws asked for: ClearDrawThumb (a navigation, a deletion)
    // moves it on, so a draw waiting for the page's picture knows that its
    // answer no longer belongs to the page shown.
    std::uint64_t ThumbRequest = 0;
    // The engine is asked for the page's picture and has not answered yet.
    bool SnapshotPending = false;
    // Ticks in a row that found the panel column hidden.
    int HiddenColumnRetries = 0;

    // ---- Back/Forward on a background panel: kept until it is active ----
    bool PendingCommandState[3] = {false, false, false};  // [1] forward, [2] back: a value is kept
    bool PendingCommandEnable[3] = {false, false, false};

    // ---- binding, renumbering, tear-down ----
    void SetBrowser(const ComPtr<IDispatch>& browser);
    void UpdateWebNum();
    void KillMe();
    bool DocFinished() const;
    void DocFinished(bool value);
    ComPtr<IDispatch> WebBrowser();
    void SetDownloadControlFlags();

    // ---- per-document forwards ----
    std::int16_t ScriptCount(std::int16_t document);
    std::string ScriptOuterHTML(std::int16_t document, std::int16_t script);
    std::string oIESinkNameProp(std::int16_t document);
    std::string oIESinkTitle(std::int16_t document);
    std::string oIESinkDocElemOuterHTML(std::int16_t document);
    std::string oIESinkDocOuterText(std::int16_t document);
    std::string oIESinkDocBodyTag(std::int16_t document);
    void oIESinkDocSetFocus(std::int16_t document);
    void oIESinkDocProp(std::int16_t document);
    // The active element of document FrameUserClicked becomes the program's
    // context element; True when its href can be read.
    bool ActiveElementHasHref();
    std::string oIESinkURL(std::int16_t document);
    std::string oIESinkFrameName(std::int16_t document);
    std::int16_t oIESinkPercentDone(std::int16_t document);
    bool oIESinkIsNothing(std::int16_t document);

    // ---- upper bounds and counts ----
    std::int16_t UboundSink_Array() const;
    std::int16_t Ubound_oIESinkArray() const { return UboundSink_Array(); }
    std::int16_t UboundLinksArray() const;
    std::int16_t UboundBackwardURLs_Array() const;
    std::int16_t UboundForwardURLs_Array() const;
    std::int16_t ArrayCount();
    std::int16_t ElemNum_by_Hwnd(std::uintptr_t h);
    std::string ReloadSuffix();
    std::string Links_hRef(std::int16_t i);
    std::string Links_Text(std::int16_t i);
    std::string Links_ParentURL(std::int16_t i);
    std::string Links_Caption(std::int16_t i);
    bool Links_IsSSImage(std::int16_t i);

    // ---- the document sink list ----
    // The sink in a slot, made (unbound) when the slot is empty; a slot
    // outside the list raises a subscript error.
    cClassOIESink& Sink(std::int32_t document);
    // The same, shared: a read of the page lets events run, and one of them
    // may empty the list; a caller that reads through the sink holds it so.
    std::shared_ptr<cClassOIESink> SinkHeld(std::int32_t document);
    bool Add_oIESink(const ComPtr<IDispatch>& browser, std::int32_t value, const Variant& targetFrame,
                     std::int16_t panel);
    bool CheckSink_Array(std::int16_t& nextIndex);
    std::int16_t checkSinkArray_pDisp(IDispatch* browser, std::int16_t extra);
    std::int16_t checkSinkArrayforHWND(std::uintptr_t hWnd, std::int16_t panel);
    void ClearSinkArray(std::int16_t panel);
    void UpdateSinkArray_Sub(bool updateDocuments, bool cull);
    bool IsSinkKept(std::int32_t document);
    void Timer_UpdateSinkArray();
    void UpdateSinkArray();
    void StopTimerUpdateSinkArray();
    void UpdateSinkArrayDirect();
    void ReSetSinkArray(const ComPtr<IDispatch>& browser, std::int32_t value, const Variant& targetFrame,
                        std::int16_t panel);
    void kill_oIE_Element(std::int16_t document);
    void Kill_oIE_Array();
    void oIEKill_Elem(std::int16_t document);
    void reDimSinkArray(std::int16_t upper, bool preserve);
    void enumImagesSinkArray();
    ComPtr<IDispatch> GetOIEDoc(std::int16_t document);
    bool checkSink_ArrayReadyState(std::int16_t document, std::int16_t& readyState);
    bool checkSink_ArrayDocReadyState_All();

    // ---- navigation ----
    void ReloadCurrentURL();
    void NavHome();
    void ClearTickCounter() { TickCounter = 0; }
    void reSetCounters();
    void sub_bUserClicked();
    void Timer_ResetUserClicked();
    void FireResetUserClickedTimer();
    void StopResetUserClickedTimer();

    // ---- auto-loading ----
    void FireTimerSingleMode();
    void StopTimerSingleMode();
    void ResetSecondTimer();
    void Timer_SingleMode();

    // ---- page finished, row label ----
    void PageFinishedLoading();
    void Timer_PageTimeOut();
    void assignURL_Titles(std::int16_t panel);

    // ---- back and forward lists ----
    void FWBK_DropDown(std::int16_t navigateType, std::int16_t navigateJump);
    void reDimBackwardURLsArray(std::int16_t upperBound, bool preserve);
    void reDimForwardURLsArray(std::int16_t upperBound, bool preserve);

    // ---- page-change detection ----
    void GetPageTotalSizeFromArray(std::int32_t& totalSize, std::int32_t& textSize, bool& ok);
    void CheckPageSize(std::int32_t& baseSize, std::int32_t& baseTextSize);
    void SoundAlarms();

    // ---- row label, buttons, padlock ----
    void FixGridLabel();
    void enumLinksMenu();
    void EnumDropFWBKDropDowns();
    void ToggleSSButton();
    void ResetButtons_and_Menus();
    void GetDocName_Title();
    void CheckProtocolSecurity(std::int16_t panel);

    // ---- thumbnail ----
    void DrawWebThumb();
    void ClearDrawThumb();
    void Timer_DrawThumb();
    void DrawThumbNew(bool enlargePage, bool saveImage, const std::string& fileName, std::int16_t imageType,
                      std::int16_t quality);
    void FixUPImageObj(bool rebuild);
    bool IsSinkValid(std::int16_t index);
    // With what the caller read of document readDoc for the sink's check
    // (cClassOIESink::kValidityNames).
    bool IsSinkValid(std::int16_t index, IDispatch* readDoc, const std::vector<Variant>& answers);
    void ProgressUpdate();
    void Timer_ClearPBar();
    void ClearThumbPBar();
    void ThumbOutline(std::int32_t outlineColor, bool showNow, std::int32_t topLineColor);
    void ThumbColorNormal();
    void BlitLittleButton(bool showNow);
    void BlitSmallClock(bool showNow);
    // The frame set's extent in pixels: left, top, right, bottom.
    std::array<std::int32_t, 4> GetFramesPageSize();

private:
    // Reports and adopts a caller's panel number that differs from ElemNum.
    void CheckPanelNumber(std::int16_t panel, const char* member);
    void SetPanelTimer(int timer, bool enabled);
    void FWBK_Do_Array_Work(std::vector<FWBKEntry>& list);
    void FixUP_FWBK_Button_DropDowns(const std::vector<FWBKEntry>& list, const std::string& buttonKey);
    void ReDrawBrowser();
    void ThumbOutlineNormal(std::int32_t outlineColor, bool showNow, std::int32_t topLineColor);
    void FixUPImageObjNow(bool rebuild);
    void ThumbOutlineNow(std::int32_t outlineColor, bool showNow, std::int32_t topLineColor);
    void BlitLittleButtonNow(bool showNow);
    void BlitSmallClockNow(bool showNow);
    void ClearDrawThumbNow();
    void ClearThumbPBarNow();
    // Shows ThumbImage as the picture of the panel's grid cell.
    void ShowThumbImage(int width, int height, bool lockGrid);
    std::uint64_t id_;
    // The object is going: it is in no registry, and the registry may be
    // being taken apart around it.
    bool destroying_ = false;
};

// Appends the page left to a back or forward list whose highest index may
// be `limit`: the empty entry a list starts with is used up first, the
// oldest entry goes when the list is full. True when the list was longer
// than allowed (it is cut back).
bool AppendPageLeft(std::vector<FWBKEntry>& list, const FWBKEntry& entry, std::int16_t limit);
// A panel's row label: its number counted from 1, ". " and the title.
std::string PanelLabel(std::int16_t panel, const std::string& title);
// A measured size differs from its base by more than the threshold (a size
// of 0 on either side never does).
bool SizeChangeAlerts(std::int32_t current, std::int32_t base, std::int32_t threshold);

// The clock on the thumbnails of auto-loading panels: an image object loaded
// from clock_small.gif in the program folder (a picture of its own when the
// file is missing), made once, the first time a panel starts auto-loading.
IDispatch* ClockIcon();
void MakeClockIcon();
void ReleaseClockIcon();

// Reports a trapped error as the members do: label, CR LF, "Error #: ",
// number, CR LF, description.
void ReportTrapped(const std::string& label);

}  // namespace tabrelle
