#pragma once
// The web-site login prompt "Enter Network Password": shown modeless by a
// caller that watches Cust_Action on its own ticks. Loaded on first use and
// kept loaded, so the realm and both texts survive between showings.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/frame.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxKeyEvent;

namespace tabrelle {

class frmLogin : public wxFrame {
public:
    void Cust_Realm(const std::string& realm);
    std::string RealmShown() const;
    std::int16_t Cust_Action() const { return action_; }
    void Cust_Action(std::int16_t action) { action_ = action; }
    std::string Cust_UserName() const;
    void Cust_UserName(const std::string& text);
    std::string Cust_Password() const;
    void Cust_Password(const std::string& text);

    // Makes the prompt visible; the activation step (centre, topmost, focus) follows.
    bool Show(bool show = true) override;

    void cmdOK_Click();
    void cmdCancel_Click();

    // The four controls in the Tab cycle, for the key rule and for tests.
    wxTextCtrl* txtUserName = nullptr;
    wxTextCtrl* txtPassword = nullptr;
    wxButton* cmdOK = nullptr;
    wxButton* cmdCancel = nullptr;
    wxStaticText* lbRealm = nullptr;

    // Gives the focus to the active panel's browser after OK or Cancel; the
    // main window sets it.
    static inline std::function<void()> FocusActiveBrowser;

private:
    friend frmLogin* LoginPrompt();
    frmLogin();
    void Form_Activate();
    void Answer(std::int16_t action, const char* handler);
    void KeyUp(wxKeyEvent& e, const char* handler);
    void OnClose(class wxCloseEvent& e);

    std::int16_t action_ = 0;
};

// The prompt, loaded on first use.
frmLogin* LoginPrompt();
bool IsLoginLoaded();
// Unloads it: refused while it is visible, unless the program is closing.
void UnloadLogin();

}  // namespace tabrelle
