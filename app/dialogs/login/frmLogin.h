#pragma once
// The web-site login prompt "Enter Network Password": a dialog that stays on
// top, shown without blocking by a caller that watches Cust_Action on its own
// ticks (its answer is read there, never waited for). Loaded on first use and
// kept loaded, so the realm and both texts survive between showings.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxKeyEvent;

namespace tabrelle {

// The realm as plain text for the label: line breaks and other control
// characters dropped, at most kMaxRealmChars characters, "&" doubled so that
// it is no mnemonic.
inline constexpr std::size_t kMaxRealmChars = 120;
std::string PlainRealmLabel(const std::string& realm);

class frmLogin : public wxDialog {
public:
    // One caller at a time: a caller claims the prompt before it fills and
    // shows it, and releases it once it has read Cust_Action. Claim gives 0
    // while another caller holds it (or an unclaimed showing is open); that
    // caller tries again on a later tick.
    std::uint64_t Claim();
    void Release(std::uint64_t token);
    bool Claimed() const { return owner_ != 0; }
    bool OwnedBy(std::uint64_t token) const { return token != 0 && owner_ == token; }

    void Cust_Realm(const std::string& realm);
    // The host that asks; shown after the realm. The texts typed at the last
    // showing are offered again only for the same host and realm.
    void Cust_Host(const std::string& host);
    std::string Cust_Host() const { return host_; }
    std::string RealmShown() const;
    std::int16_t Cust_Action() const { return action_; }
    void Cust_Action(std::int16_t action) { action_ = action; }
    std::string Cust_UserName() const;
    void Cust_UserName(const std::string& text);
    std::string Cust_Password() const;
    void Cust_Password(const std::string& text);

    // Makes the prompt visible without blocking; the activation step
    // (centre, topmost, focus) follows.
    bool Show(bool show = true) override;
    ~frmLogin() override;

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

    void ShowRealm();

    std::int16_t action_ = 0;
    std::uint64_t owner_ = 0;
    std::string realm_, host_;
    // The host and realm the texts were typed for.
    std::string typedRealm_, typedHost_;
    bool typedFor_ = false;
};

// The prompt, loaded on first use.
frmLogin* LoginPrompt();
bool IsLoginLoaded();
// Unloads it: refused while it is visible, unless the program is closing;
// then a visible prompt answers Cancel (Cust_Action 2) first, and the
// password is emptied, so that a waiting caller gives up.
void UnloadLogin();

}  // namespace tabrelle
