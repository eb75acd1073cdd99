/*
 * Keeps one login dialog that callers show without blocking and poll for an answer. A caller
 * claims it, sets realm and host, puts the action back to 0 and shows it; once the action reads 1
 * (OK) or 2 (Cancel) it takes the texts and releases its claim. Nothing here resets the action
 * between showings, so that step is the caller's. The button, key and activation handlers run
 * inside a wrapper that turns exceptions into a message. A file-level pointer holds the instance
 * from the first request until it closes for good.
 */
#include "app/dialogs/login/frmLogin.h"

#include <gtk/gtk.h>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/mainwindow.h"
#include "app/foundation/programstate.h"
#include "platform/winui/window.h"

namespace tabrelle {

namespace {

frmLogin* g_login = nullptr;

// Stops exceptions before they reach the toolkit's event dispatch. The wrappers nest: an error
// after Enter is reported by the inner cmdOK_Click, not by the key handler around it.
template <typename Fn>
void Trapped(const char* handler, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox(std::string("Login: ") + handler + " Module.\r\nError #: " + std::to_string(e.number) + "\r\n" +
                        e.description,
                    true);
    }
}

}  // namespace

frmLogin::frmLogin()
    : wxDialog(nullptr, wxID_ANY, "Enter Network Password", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT) {
    // Escape is no key of this prompt: only OK and Cancel end a login.
    SetEscapeId(wxID_NONE);
    auto* panel = new wxPanel(this);
    wxBitmap icon = wxArtProvider::GetBitmap("dialog-password", wxART_MESSAGE_BOX);
    if (!icon.IsOk()) icon = wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX);
    new wxStaticBitmap(panel, wxID_ANY, icon, wxPoint(12, 12), wxSize(32, 32));
    new wxStaticText(panel, wxID_ANY, "Please type your user name and password.", wxPoint(56, 12));
    new wxStaticText(panel, wxID_ANY, "Realm", wxPoint(56, 40));
    lbRealm = new wxStaticText(panel, wxID_ANY, "", wxPoint(150, 40), wxSize(220, -1), wxST_NO_AUTORESIZE);
    new wxStaticText(panel, wxID_ANY, "&User Name:", wxPoint(56, 72));
    txtUserName = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(150, 68), wxSize(220, -1));
    new wxStaticText(panel, wxID_ANY, "&Password:", wxPoint(56, 106));
    txtPassword = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(150, 102), wxSize(220, -1), wxTE_PASSWORD);
    // The password shows as "*" characters.
    if (GtkWidget* entry = txtPassword->GetConnectWidget(); entry && GTK_IS_ENTRY(entry))
        gtk_entry_set_invisible_char(GTK_ENTRY(entry), '*');
    cmdOK = new wxButton(panel, wxID_ANY, "OK", wxPoint(190, 144), wxSize(86, 30));
    cmdCancel = new wxButton(panel, wxID_ANY, "Cancel", wxPoint(284, 144), wxSize(86, 30));
    SetClientSize(384, 188);

    cmdOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cmdOK_Click(); });
    cmdCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cmdCancel_Click(); });
    txtUserName->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { KeyUp(e, "txtUserName_KeyUp"); });
    txtPassword->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { KeyUp(e, "txtPassword_KeyUp"); });
    cmdOK->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { KeyUp(e, "cmdOK_KeyUp"); });
    cmdCancel->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { KeyUp(e, "cmdCancel_KeyUp"); });
    // Tab and Enter act on their release (the key rule below); the toolkit's
    // own moves and default button would act on the press as well.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        const int k = e.GetKeyCode();
        // Returning without Skip swallows the press; the release still reaches the focused control
        // as a key-up event.
        if (k == WXK_TAB || k == WXK_RETURN || k == WXK_NUMPAD_ENTER) return;
        e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &frmLogin::OnClose, this);
}

// Filters byte by byte but counts only bytes that start a UTF-8 character, so 200 two-byte
// characters are cut to 120, which is 240 bytes. A doubled "&" counts once.
std::string PlainRealmLabel(const std::string& realm) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < realm.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(realm[i]);
        if (c < 0x20 || c == 0x7f) continue;
        if ((c & 0xC0) != 0x80 && ++chars > kMaxRealmChars) break;  // a character starts here
        if (c == '&') out += '&';
        out += static_cast<char>(c);
    }
    // Not ending inside a character.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) {
        // Walks back to the lead byte and compares the length it announces with the bytes held: E2
        // 82 needs three, has two and is erased. wxString::FromUTF8 would give an empty label for
        // a broken sequence.
        std::size_t start = out.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) --start;
        const unsigned char lead = static_cast<unsigned char>(out[start]);
        const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (out.size() - start >= need) break;
        out.erase(start);
    }
    return out;
}

std::uint64_t frmLogin::Claim() {
    static std::uint64_t next = 0;
    // Refused while someone holds the prompt, even after an answer, and while an unclaimed showing
    // still has no answer.
    if (owner_ != 0 || (IsShown() && action_ == 0)) return 0;
    // The counter is static and only rises, so a token from an earlier holder or an earlier
    // instance does not match a later claim, and 0 stays free to mean refused.
    owner_ = ++next;
    return owner_;
}

void frmLogin::Release(std::uint64_t token) {
    if (OwnedBy(token)) owner_ = 0;
}

void frmLogin::Cust_Realm(const std::string& realm) {
    realm_ = realm;
    ShowRealm();
}

void frmLogin::Cust_Host(const std::string& host) {
    host_ = host;
    ShowRealm();
}

void frmLogin::ShowRealm() {
    std::string label = PlainRealmLabel(realm_);
    if (!host_.empty()) label += " (" + PlainRealmLabel(host_) + ")";
    lbRealm->SetLabel(wxString::FromUTF8(label));
}

std::string frmLogin::RealmShown() const { return lbRealm->GetLabelText().utf8_string(); }
std::string frmLogin::Cust_UserName() const { return txtUserName->GetValue().utf8_string(); }
void frmLogin::Cust_UserName(const std::string& text) { txtUserName->ChangeValue(wxString::FromUTF8(text)); }
std::string frmLogin::Cust_Password() const { return txtPassword->GetValue().utf8_string(); }
void frmLogin::Cust_Password(const std::string& text) { txtPassword->ChangeValue(wxString::FromUTF8(text)); }

bool frmLogin::Show(bool show) {
    if (show) {
        // Texts typed for another host or realm are never offered here.
        if (typedFor_ && (typedHost_ != host_ || typedRealm_ != realm_)) {
            txtUserName->ChangeValue("");
            txtPassword->ChangeValue("");
        }
        typedFor_ = true;
        typedHost_ = host_;
        typedRealm_ = realm_;
    }
    const bool changed = wxDialog::Show(show);
    // Runs on every Show(true), even when the prompt was already visible; hiding passes through
    // here without it.
    if (show) Form_Activate();
    return changed;
}

void frmLogin::Form_Activate() {
    Trapped("Form_Activate", [this] {
        IMainWindow* main = MainWindow();
        if (wxTopLevelWindow* owner = main ? main->Form() : nullptr)
            centerFrom(this, 2, owner);
        else
            CentreOnScreen();
        winui::SetTopMost(this, true);
        Raise();
        if (!txtPassword->IsEmpty()) {
            // Shown again after a rejected login: the password is retyped.
            txtPassword->SetFocus();
            txtPassword->SelectAll();
        } else {
            txtUserName->SetFocus();
        }
    });
}

void frmLogin::Answer(std::int16_t action, const char* handler) {
    Trapped(handler, [&] {
        // Set before hiding, so that a polling caller does not find the prompt hidden and still
        // unanswered.
        action_ = action;
        Hide();
        if (FocusActiveBrowser) FocusActiveBrowser();
    });
}

void frmLogin::cmdOK_Click() { Answer(1, "cmdOK_Click"); }
void frmLogin::cmdCancel_Click() { Answer(2, "cmdCancel_Click"); }

void frmLogin::KeyUp(wxKeyEvent& e, const char* handler) {
    const int k = e.GetKeyCode();
    const bool shift = e.ShiftDown();
    Trapped(handler, [&] {
        if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
            // Enter means OK whichever of the four controls has the focus, Cancel included.
            cmdOK_Click();
            return;
        }
        if (k != WXK_TAB) return;
        wxWindow* cycle[] = {txtUserName, txtPassword, cmdOK, cmdCancel};
        const wxWindow* from = static_cast<wxWindow*>(e.GetEventObject());
        for (int i = 0; i < 4; ++i) {
            if (cycle[i] != from) continue;
            // Adding 3 modulo 4 is one step back: Shift+Tab on the user name gives (0 + 3) % 4 =
            // 3, Cancel; Tab on Cancel gives (3 + 1) % 4 = 0.
            cycle[(i + (shift ? 3 : 1)) % 4]->SetFocus();
            return;
        }
    });
}

void frmLogin::OnClose(wxCloseEvent& e) {
    // The close button never ends a login: OK and Cancel hide the prompt.
    if (IsShown() && !Flags.AppClosing && e.CanVeto()) {
        e.Veto();
        return;
    }
    // The program closes: a waiting caller reads Cancel until the window is
    // gone, and the password does not outlive the prompt.
    if (IsShown()) action_ = 2;
    Hide();
    txtPassword->ChangeValue("");
    owner_ = 0;
    // Destroy deletes a top-level window later, so the pointer is cleared now; the next
    // LoginPrompt call then makes a new dialog instead of returning the dying one.
    if (g_login == this) g_login = nullptr;
    Destroy();
}

frmLogin::~frmLogin() {
    if (g_login == this) g_login = nullptr;
}

frmLogin* LoginPrompt() {
    if (!g_login) g_login = new frmLogin();
    return g_login;
}

bool IsLoginLoaded() { return g_login != nullptr; }

void UnloadLogin() {
    // False leaves the close open to a veto, which is how OnClose can refuse it while the prompt
    // is visible.
    if (g_login) g_login->Close(false);
}

}  // namespace tabrelle
