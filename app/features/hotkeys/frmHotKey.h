#pragma once
// The hot-key recorder "Hotkey Association": waits for a Ctrl or Alt
// function-key combination, checks it against the bar and the store, binds
// the address to it at once, then offers to change the bar's caption.
#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>

#include "platform/comctl/hosted_control.h"

class wxStaticText;
class wxTextCtrl;
class wxKeyEvent;

namespace tabrelle::hotkeys {

using comctl::HostedButton;

class frmHotKey : public wxDialog {
public:
    // The one window: loaded on first use, null after it was unloaded.
    static frmHotKey& Instance();
    static frmHotKey* Loaded();
    // The main window's Unload.
    static void UnloadIfLoaded();

    // The address to bind; shows the window and focuses tbKey.
    void saveHotKey(const std::string& URL);
    // Starts the focus timer (the main window's Ctrl key-up and focus relay).
    void FireFocusTimer();

    // The window's key-down, before its controls: key code and shift state
    // (1 Shift, 2 Ctrl, 4 Alt), changed when the key is consumed.
    void Form_KeyDown(int& KeyCode, int& Shift);
    void cbOK_Click();
    void cbApply_Click();
    void cbCancel_Click();
    void cbHelp_Click();
    void tbDisplayName_Change();
    void TimerSetFocus_Timer();
    void Unload();

    // Window-level fields.
    std::string HotKeyURL;
    bool HotKeyRecorded = false;
    bool CaptionChanged = false;
    // These two keep their values from one opening to the next.
    static inline std::int16_t HotKeyNumber = 0;
    static inline bool HotKeyIsCtrl = false;

    wxStaticText* Label1 = nullptr;
    wxStaticText* Label2 = nullptr;
    wxStaticText* Label3 = nullptr;
    wxStaticText* Label4 = nullptr;
    wxStaticText* Label5 = nullptr;
    wxStaticText* Label6 = nullptr;
    wxTextCtrl* tbKey = nullptr;
    wxTextCtrl* tbDisplayName = nullptr;
    wxStaticText* lbSuccess = nullptr;
    HostedButton cbOK, cbApply, cbCancel, cbHelp;
    wxTimer TimerSetFocus;

private:
    frmHotKey();
    void Form_Load();
    bool checkHotKey(const std::string& URL, bool isAlt, int n);
    bool addHotKeyURL(const std::string& URL, bool isAlt, int n);
    void Recorded(const std::string& comboText, bool isAlt, int n);
    void SetSuccessText(const std::string& text);
    void FocusKeyBox();
    void OnCharHook(wxKeyEvent& e);

    bool unloaded_ = false;
};

}  // namespace tabrelle::hotkeys
