#pragma once
// The main window's URL box, hot keys and keyboard, and its handlers of the
// browser host controls' events, in code that needs no window: the form
// feeds its events in and lends its controls through IKeyView; the panels
// are reached through the panel procedures.
//
// Keys and engine events are decided at once (consumed or not, Cancel) and
// their work runs at the next idle turn: nothing here lets events run inside
// a toolkit or engine signal.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/mainwindow/keys_rules.h"
#include "app/mainwindow/keys_view.h"
#include "platform/com/com.h"

namespace tabrelle::keys {

// The flags the URL box shares with the panels and sinks, by the names the
// main window uses for them.
bool& ShiftOpenHandled();
bool& URLBoxEnterArmed();
bool& URLBoxNavigating();
bool& HotKeyNavigating();
std::string& LastURLBoxText();

class KeyHandling {
public:
    explicit KeyHandling(IKeyView& view) : view_(view) {}

    // ---- program-wide and form-level state ----
    std::int16_t HotKeyCount = 0;
    bool URLBoxFocusHandOff = false;
    bool SkipNextURLClick = false;
    bool FocusURLBoxPending = false;
    bool FocusElementPending = false;
    bool FocusFindPending = false;
    // The URL box itself, or a page element.
    struct FocusTarget {
        bool urlBox = false;
        ComPtr<IDispatch> element;
    };
    FocusTarget PendingFocusElement;

    // ---- entry points of the form's own events (decide now, work later) ----
    // A key of one of the form's windows (not a page); inURLBox: tbURL has it.
    // Clears keyCode when the key is consumed.
    void FormKeyEvent(bool inURLBox, int& keyCode, int& shift, bool down);
    // tbURL's pick, focus in and out: their work at the next idle turn.
    void URLBoxPicked();
    void URLBoxFocusIn();
    void URLBoxFocusOut();

    // ---- the work of the handlers ----
    void Form_KeyDown(int& KeyCode, int& Shift);
    void Form_KeyUp(int& KeyCode, int& Shift);
    void tbURL_KeyDown(int& KeyCode, int& Shift);
    void tbURL_KeyUp(int& KeyCode, int& Shift);
    void tbURL_Click();
    void tbURL_GotFocus();
    void tbURL_LostFocus();
    // With what the panels were doing when the focus went (see URLBoxFocusOut).
    void tbURL_LostFocus(bool panelLoading);
    // A panel is navigating and no panel is being added: a focus lost now
    // was taken by a loading page.
    static bool FocusTakenByLoadingPanel();
    void timerTBURLFocus_Timer();

    void EnumHotKeyArray();
    void HotKeyNavigate(int n, int keyCode, int modifier, bool newPanel);
    void HotKeyBar1_ButtonClicked(int type, int number, const std::string& url);
    void HotKeyBar1_OnError(int number, const std::string& description);
    void HotKeyBar1_ManageHotKeys();
    void HotKeyBar1_FinishedNormalLayout();
    void TimerHotKeyMgtRelay_Timer();
    void fnmAssignHotKey_Click();
    void fmuManageHotKeys_Click();
    void mnuHotKeyRightClickMgt_Click();
    void hmuHelpHelpFile_Click();

    // ---- the browser host controls' events (element index first) ----
    void WebBrowser1_KeyDown(std::int16_t index, int keyCode, int shift);
    void WebBrowser1_KeyUp(std::int16_t index, int keyCode, int shift);
    void WebBrowser1_NavigateComplete2(std::int16_t index);
    void WebBrowser1_StatusTextChange(std::int16_t index, const std::string& text);
    // msg: the 28-byte message record (window, message, wParam, lParam,
    // time, point), little-endian.
    void WebBrowser1_TranslateAccelerator(std::int16_t index, const std::vector<std::uint8_t>& msg, int shift,
                                          bool& cancel);
    void WebBrowser1_WindowClosing(std::int16_t index);

private:
    void ApplyBar(BarLayout layout);
    void RunAction(const KeyDecision& d, int keyCode);
    void NavigateActiveFromBox(const std::string& text, bool shiftDown);
    void OpenBoxTextInNewPanel(const std::string& text);
    bool RefuseBrowsing(bool checkAutoLoading);
    void CloseClosedPanel(std::uint64_t panelId);
    void FocusActivePanelBrowser();
    bool AcceleratorFromKeyEvent(int keyCode, int shift, bool down);
    // The modifiers a key event counts with: a key-up takes those its key went down with too.
    int ChordMask(int keyCode, int shift, bool down);

    IKeyView& view_;
    std::map<int, int> heldAtDown_;
};

}  // namespace tabrelle::keys
