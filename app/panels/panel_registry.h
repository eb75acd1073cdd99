#pragma once
// The program's web panels: the registry that ties each panel number to its
// state object and to the control index of its elements in the main
// window, and the panel procedures (create, select, navigate, delete, shut
// down).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panelhost.h"
#include "platform/com/com.h"

namespace tabrelle {

inline constexpr std::int16_t kMaxControlIndex = 200;

// The last BeforeNavigate2 request of one panel.
struct NavigateParms {
    ComPtr<IDispatch> pDisp;
    Variant URL, Flags, TargetFrameName, PostData, Headers;
    std::int32_t State = 0;
};

// A creation or deletion asked for while another was half done: it runs
// once that work has finished, in the order asked for. A deletion finds its
// panel again by identity.
struct PendingChange {
    enum class Kind { Delete, Create } kind = Kind::Delete;
    // Delete.
    std::uint64_t id = 0;
    bool removeControls = false, adjustGrid = false, reselect = false, blankFirst = false;
    // Create.
    Variant url, headers, postData;
};

struct PanelRegistry {
    std::vector<std::shared_ptr<cSinkArrayClass>> SinkArray;
    std::vector<std::int16_t> MapArray;
    std::int16_t ActivePanel = 0;
    // Program-wide values of the panel procedures.
    std::vector<NavigateParms> NavigateParmsArray{NavigateParms{}};
    std::string LastURLBoxText;
    // The page element under the last right-click or link click of any panel.
    ComPtr<IDispatch> ContextElement;
    bool JavaScriptClicked = false;
    bool KeyNavigationPending = false;
    bool URLBoxEnterDown = false;
    // The main window's Load runs (the padlock is left alone meanwhile).
    bool FormLoading = false;
    // Highest index of a back or forward list: 26 entries at most.
    std::int16_t MaxFWBKLimit = 25;
    // The countdown texts of auto-loading and rotation.
    std::string CountdownPrefix = "Countdown = ";
    std::string CountdownTime;
    std::string MainWindowTitle = "Tabrelle by Corvalen";
    // Seconds a wait for a browser's ready state may take.
    std::int32_t ReadyStateTimeOut = 15;
    // Creations and deletions under way: each lets events run while the
    // registry is half changed, so they exclude each other.
    int Changing = 0;
    std::vector<PendingChange> PendingChanges;
};
inline PanelRegistry Panels;
// PreviousPanel is the program-wide flag of the same name.
std::int16_t& PreviousPanel();

// ---- look-ups ----
std::int16_t PanelUBound();
std::int16_t FindPanelByControlIndex(std::int16_t controlIndex);
// The panel's current number from its state object's identity; -1 when gone.
std::int16_t FindPanelById(std::uint64_t id);
// SinkArray(panel), raising a subscript error outside the registry.
cSinkArrayClass& Panel(std::int32_t panel);
// The browser host control of a panel (WebBrowser1(MapArray(panel))).
ComPtr<IDispatch> PanelBrowser(std::int32_t panel);
// The lowest control index from 1 to 200 that `inUse` does not claim; -1.
std::int16_t LowestFreeControlIndex(const std::function<bool(std::int16_t)>& inUse);
// Runs fn at the next idle turn if the panel still exists, with its number then.
void AfterIdleForPanel(const cSinkArrayClass& panel, std::function<void(std::int16_t)> fn);

// ---- auto-loading and rotation ----
void StartAutoLoading(std::int16_t panel);
void StopAutoLoading(std::int16_t panel);
void UpdateCountdownCaption(std::int16_t panel);
void ResetCountdownText();
void ShowAutoLoadingStatus(std::int16_t panel);
void UpdateNavButtons(std::int16_t panel);
void ShowRotationStatus();
void SetModeTitle(const std::string& text, bool bold, bool blink);
void SetModeDetail(const std::string& text, bool bold, bool italic);
void ClearModeTitle();
void ClearModeDetail();

// ---- start-up ----
// Panel 0 on control index 0: its state object bound to WebBrowser1(0),
// sent to about:blank and waited for.
void InitPanelRegistry();

// ---- creation ----
// Asked for while another panel is being made or deleted, the creation waits
// for that work to finish and then runs: the answer is true with newPanel -1.
// A window the engine asks for (skipNavigation) cannot wait and is made at once.
bool AddWebBrowser(std::int16_t& newPanel, const Variant& url, const Variant& headers, bool skipNavigation,
                   const Variant& postData = Variant());
bool AddGridRow(std::int16_t panel, bool adjustGrid);
bool AddSinkArrayElement(std::int16_t panel);
bool AddWb_Control(std::int16_t& controlIndex, std::int16_t panel, bool skipNavigation);
void AddViewMenuPanelEntry();
void NavigateWebBrowser(std::int16_t controlIndex, const Variant& url, const Variant& flags,
                        const Variant& targetFrame, const Variant& postData, const Variant& headers);
bool WaitForBrowserReady(std::int16_t controlIndex);
void SetAllDownloadControlFlags();

// ---- selection ----
void SelectPanel(std::int16_t panel);

// ---- navigation ----
void NavigatePanel(std::int16_t panel, const Variant& url, bool keepNavigateType, bool slideShowNavigation,
                   const Variant& headers, const Variant& postData = Variant());
void PrepareNavigation(std::int16_t panel);
void ReloadPanel(std::int16_t& panel);
void GoHomePage();
void FocusActiveElement(std::int16_t panel);
void CheckNavigateParmsElement(std::int16_t panel);
void SetURLBoxText(const Variant& text);
// Extra request headers: CR or LF inside a name or value is refused
// (error 5); lines are CR LF separated.
bool HeadersAreSafe(const std::string& headers);

// ---- deletion and shutdown ----
// Asked while a panel is being created or deleted, the deletion waits for
// that work to finish and then runs on the same panel (by its identity).
void DeleteBrowser(std::int16_t panel, bool removeControls, bool adjustGrid, bool reselect, bool blankFirst);
// Runs the creations and deletions that waited (the idle turn after the last change).
void RunPendingChanges();
void RemovePanelControls(std::int16_t controlIndex, std::int16_t panel);
void RemoveViewMenuPanelEntry(std::int16_t panel);
void RemoveGridRow(std::int16_t row);
void RemoveMapping(std::int16_t panel);
void RemoveSinkElement(std::int16_t panel, bool refreshSinks);
void DisablePanelControls();
void ClosePanelsOnExit();
void ReleaseSinkArray();

}  // namespace tabrelle
