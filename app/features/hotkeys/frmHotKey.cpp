/*
 * Walks the user from a key press to a stored hotkey for one address. saveHotKey keeps the address
 * and shows the window; OnCharHook then classes each key press and queues Form_KeyDown, which runs
 * checkHotKey, addHotKeyURL and Recorded in that order. The address is in the store as soon as
 * Recorded runs, so the buttons deal only with the caption and with closing. Much of this work can
 * pump events, so the unloaded_ flag and the shared instance pointer tell late callbacks whether
 * the window is still in use.
 */
#include "app/features/hotkeys/frmHotKey.h"

#include <algorithm>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/features/hotkeys/form_support.h"
#include "app/features/hotkeys/hotkey_host.h"
#include "app/features/hotkeys/hotkey_store.h"
#include "app/foundation/prompter.h"
#include "platform/sound/sound.h"
#include "platform/winui/keystate.h"
#include "platform/winui/pump.h"
#include "platform/winui/window.h"

namespace tabrelle::hotkeys {
namespace {

// Set by Instance() and cleared by Unload(). Nobody deletes through it, because the window
// destroys itself.
frmHotKey* instance = nullptr;

constexpr int kClientWidth = 500;
constexpr int kMargin = 10;
constexpr int kButtonWidth = 80, kButtonHeight = 26;

constexpr const char* kAltF4Text =
    "<Alt><F4> is not allowed because it is a system command shortcut.\r\nPlease select another key combination.";
constexpr const char* kInvalidCombinationText =
    "Valid key combinations are the <CTRL> key with one of the function keys <F1> through <F12>, OR the <Alt> key "
    "with one of the function keys <F1> through <F12>";

}  // namespace

frmHotKey& frmHotKey::Instance() {
    if (!instance) {
        instance = new frmHotKey();
        // The pointer is set before this call because Form_Load pumps events: a handler that asks
        // for Instance() meanwhile gets this window and does not build a second one.
        instance->Form_Load();
    }
    return *instance;
}

frmHotKey* frmHotKey::Loaded() { return instance; }

void frmHotKey::UnloadIfLoaded() {
    if (instance) instance->Unload();
}

frmHotKey::frmHotKey()
    : wxDialog(nullptr, wxID_ANY, "Hotkey Association", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    const int inner = kClientWidth - 2 * kMargin;
    int y = kMargin;
    // Places a label at the current y, which is captured by reference, so y must be advanced
    // before the next row is made. The callers add the measured height, since wrapped text takes a
    // different number of lines with other fonts.
    auto label = [&](const char* text, int x, int width, bool bold) {
        auto* l = new wxStaticText(this, wxID_ANY, text, wxPoint(x, y));
        if (bold) {
            // The toolkit sizes a label for the font it was made with; a bold
            // line (these fit on one) is measured in its own font.
            l->SetFont(l->GetFont().Bold());
            const wxSize extent = l->GetTextExtent(text);
            l->SetSize(std::min(width, extent.x + 2), std::max(extent.y, l->GetBestSize().y));
        } else {
            l->Wrap(width);
            l->SetSize(l->GetBestSize());
        }
        return l;
    };
    Label1 = label("This associates a <CTRL><Function Key> hotkey, or an <ALT><Function Key> hotkey with a Web Page.  "
                   "Pressing the hotkey combination will load the associated URL.",
                   kMargin, inner, false);
    y += Label1->GetSize().y + 8;
    Label3 = label("Hotkey combination consists of the <CTRL> key or the <ALT> key with any of the fuction keys F1 to F12",
                   kMargin, inner, false);
    y += Label3->GetSize().y + 12;

    // Two equal columns: inner is 500 - 20 = 480, half is (480 - 10) / 2 = 235 and right is 10 +
    // 235 + 10 = 255, so the second column ends at 490, one margin from the edge.
    const int half = (inner - kMargin) / 2;
    const int right = kMargin + half + kMargin;
    Label2 = label("Press Desired HotKey Combination:", kMargin, half, false);
    Label6 = label("HotKey Display Name:", right, half, false);
    y += std::max(Label2->GetSize().y, Label6->GetSize().y) + 3;
    tbKey = new wxTextCtrl(this, wxID_ANY, "", wxPoint(kMargin, y), wxSize(half, -1), wxTE_READONLY);
    tbDisplayName = new wxTextCtrl(this, wxID_ANY, "", wxPoint(right, y), wxSize(half, -1));
    y += tbKey->GetSize().y + 10;

    // Hidden at first, but its height is still added to y, so showing it later moves nothing.
    // Without autoresize it keeps the full width, and the texts from SetSuccessText stay centred.
    lbSuccess = new wxStaticText(this, wxID_ANY, "URL Hotkey Added Successfully!", wxPoint(kMargin, y),
                                 wxSize(inner, -1), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    lbSuccess->SetFont(lbSuccess->GetFont().Bold());
    lbSuccess->SetForegroundColour(*wxRED);
    lbSuccess->SetSize(wxSize(inner, lbSuccess->GetBestSize().y));
    lbSuccess->Hide();
    y += lbSuccess->GetSize().y + 10;

    Label4 = label("Do Not Use <ALT><F4>, it is a system command.", kMargin, inner, true);
    y += Label4->GetSize().y + 4;
    Label5 = label("Do Not Use <ALT><F6> with Windows 95 and 98", kMargin, inner, true);
    y += Label5->GetSize().y + 14;

    // Right-aligns the row of four buttons: 500 - 10 - 320 - 24 = 146, then steps of 88 give 234,
    // 322 and 410, and the last button ends at 490.
    int x = kClientWidth - kMargin - 4 * kButtonWidth - 3 * 8;
    for (auto [button, caption, cancel] : {std::tuple{&cbOK, "OK", false}, std::tuple{&cbApply, "Apply", false},
                                           std::tuple{&cbCancel, "Cancel", true}, std::tuple{&cbHelp, "Help", false}}) {
        button->Create(this, caption, wxRect(x, y, kButtonWidth, kButtonHeight), cancel);
        x += kButtonWidth + 8;
    }
    y += kButtonHeight + kMargin;
    SetClientSize(kClientWidth, y);

    // The caption fields stay disabled until Recorded has a combination for the caption to belong
    // to.
    Label6->Enable(false);
    tbDisplayName->Enable(false);

    // A click that arrives after the window was unloaded (a second quick
    // click on OK) does nothing.
    auto click = [this](void (frmHotKey::*fn)()) {
        return [this, fn] {
            if (!unloaded_) (this->*fn)();
        };
    };
    cbOK.OnClick = click(&frmHotKey::cbOK_Click);
    cbApply.OnClick = click(&frmHotKey::cbApply_Click);
    cbCancel.OnClick = click(&frmHotKey::cbCancel_Click);
    cbHelp.OnClick = click(&frmHotKey::cbHelp_Click);
    // Fires for the user's typing only; ChangeValue sends no text event, which is why Recorded
    // calls the handler itself.
    tbDisplayName->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { tbDisplayName_Change(); });
    TimerSetFocus.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TimerSetFocus_Timer(); });
    // The char hook sees a key before the focused control does, so a combination is caught
    // whichever field or button has the focus.
    Bind(wxEVT_CHAR_HOOK, &frmHotKey::OnCharHook, this);
    // Closing by the title bar must also go through Unload, or instance would keep pointing at a
    // destroyed window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Unload(); });
    CentreOnScreen();
}

void frmHotKey::Form_Load() {
    Trapped("HotKey: Form Load  Module.", [&] {
        winui::SetTopMost(this, true);
        winui::DoEvents();
        HotKeyRecorded = false;
        winui::DoEvents();
        CaptionChanged = false;
    });
}

// Can be called more than once: the flag is set first, so a nested or later call returns at once.
// Destroy on a top-level window defers the deletion, which is why code still running in a handler
// can read unloaded_ afterwards.
void frmHotKey::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    TimerSetFocus.Stop();
    if (instance == this) instance = nullptr;
    Hide();
    Destroy();
}

// The window is not modal, so this returns at once. The address waits in HotKeyURL until a key
// press binds it.
void frmHotKey::saveHotKey(const std::string& URL) {
    Trapped("HotKey: saveHotKey Module.", [&] {
        HotKeyURL = URL;
        Show();
        FocusKeyBox();
    });
}

// The timer repeats every 100 ms until TimerSetFocus_Timer stops it or the window is unloaded.
void frmHotKey::FireFocusTimer() { TimerSetFocus.Start(100); }

void frmHotKey::FocusKeyBox() {
    Raise();
    SetFocus();
    tbKey->SetFocus();
}

// Sorts a key into three outcomes: handled by Form_KeyDown, treated as Cancel, or skipped on to
// the controls. Leaving out Skip() is what stops a key here.
void frmHotKey::OnCharHook(wxKeyEvent& e) {
    const KeyPress press = KeyPressOf(e);
    if (press.code == 0) {
        e.Skip();
        return;
    }
    // Whether the key stops here is known at once; what it asks for (boxes,
    // the bar's reload) runs after the toolkit has finished with the key.
    const KeyAction action = DecideRecorderKey(press.code, press.shift, HotKeyRecorded).action;
    if (action != KeyAction::PassOn) {
        // The press is captured by value because the event object is gone when the queued call
        // runs. The window may have been unloaded by then too, hence the check.
        CallAfter([this, press] {
            if (unloaded_) return;
            int code = press.code, shift = press.shift;
            Form_KeyDown(code, shift);
        });
        return;
    }
    // A plain Esc belongs to the cancel button.
    if (press.code == kKeyEscape && press.shift == 0) {
        CallAfter([this] {
            // The button gets the first chance to take Esc and click itself; calling
            // cbCancel_Click as well in that case would handle one key twice.
            if (!unloaded_ && !cbCancel.TakeEscape()) cbCancel_Click();
        });
        return;
    }
    e.Skip();
}

// Decides again from the key and the present HotKeyRecorded, since the state may have changed
// after OnCharHook queued the call. When called from there, the changes to KeyCode and Shift
// affect only local copies.
void frmHotKey::Form_KeyDown(int& KeyCode, int& Shift) {
    Trapped("HotKey: Form_KeyDown Module.", [&] {
        const KeyDecision d = DecideRecorderKey(KeyCode, Shift, HotKeyRecorded);
        switch (d.action) {
            case KeyAction::PassOn: return;
            case KeyAction::Help:
                cbHelp_Click();
                KeyCode = 0;
                return;
            case KeyAction::Close: Unload(); return;
            case KeyAction::RefuseAltF4:
                // Topmost is dropped while the message box is up, so that this window cannot cover
                // it, and is restored afterwards.
                winui::SetTopMost(this, false);
                MsgBox(kAltF4Text, vbInformation);
                KeyCode = 0;
                Shift = 0;
                winui::SetTopMost(this, true);
                FocusKeyBox();
                return;
            case KeyAction::RefuseCombination:
                winui::SetTopMost(this, false);
                MsgBox(kInvalidCombinationText, vbExclamation, "Error!");
                KeyCode = 1;
                Shift = 0;
                tbKey->ChangeValue("");
                winui::SetTopMost(this, true);
                return;
            case KeyAction::Record: break;
        }
        HotKeyIsCtrl = !d.isAlt;
        // A failed check counts as a refusal: a bound combination is never overwritten unasked.
        if (!checkHotKey(HotKeyURL, d.isAlt, d.n)) {
            // Recorded runs only after the store took the write, because it reloads the bar from
            // the store and reports success.
            if (addHotKeyURL(HotKeyURL, d.isAlt, d.n)) Recorded(d.comboText, d.isAlt, d.n);
            else popUpMsgBox("Error Adding Hot Key String to Registry", true);
        }
        KeyCode = 1;
        Shift = 0;
    });
}

// Brings the bar and the window in line with the new binding. The reload must come first, since
// HotKeyCount reports the result of the last one.
void frmHotKey::Recorded(const std::string& comboText, bool isAlt, int n) {
    IHotKeyHost& host = HotKeyHost();
    host.EnumHotKeyArray();
    host.LayoutNormal();
    // A count of 1 means that this is the only binding, so the band may not have been on view yet.
    if (host.HotKeyCount() == 1) host.ShowHotKeyListBand();
    tbKey->ChangeValue(comboText + "<F" + std::to_string(n) + ">");
    HotKeyNumber = static_cast<std::int16_t>(n);
    HotKeyIsCtrl = !isAlt;
    const std::string caption = DefaultCaption(HotKeyURL);
    if (tbDisplayName->GetValue().utf8_string() != caption) {
        tbDisplayName->ChangeValue(wxString::FromUTF8(caption));
        // Marks the suggested caption as changed, so OK stores it even if the user never edits it.
        tbDisplayName_Change();
    }
    lbSuccess->Show();
    cbCancel.SetCaption("Close");
    HotKeyRecorded = true;
    cbCancel.SetFocus();
    // Must follow the tbDisplayName_Change call above, which enables Apply. The button then stays
    // off until the user types, while CaptionChanged remains set for OK.
    cbApply.Enable(false);
    Label6->Enable(true);
    tbDisplayName->Enable(true);
    cbOK.Enable(true);
}

void frmHotKey::SetSuccessText(const std::string& text) {
    lbSuccess->SetLabel(wxString::FromUTF8(text));
    lbSuccess->Show();
}

// Returns true when the combination must not be written. The address is looked up on the bar
// first, then the combination in the store; a free combination or a Yes to overwriting are the two
// ways to get false.
bool frmHotKey::checkHotKey(const std::string& URL, bool isAlt, int n) {
    bool refused = true;
    Trapped("HotKey: checkHotKey Module.", [&] {
        IHotKeyHost& host = HotKeyHost();
        if (auto on = FindOnBar(URL, [&](int type, int i) { return host.ButtonURL(type, i); })) {
            SetSuccessText("This URL is already associated with " + CombinationText(on->isAlt, on->n));
            sound::Beep(1000, 100);
            return;
        }
        const std::string stored = ReadHotKeyURL(isAlt, n);
        if (stored.empty()) {
            refused = false;
            return;
        }
        // Reached when the store holds this address but the bar did not show it. Nothing needs
        // writing, so the result stays a refusal, yet recording ends.
        if (stored == URL) {
            SetSuccessText("URL is already saved w/this Hotkey!");
            HotKeyRecorded = true;
            return;
        }
        winui::SetTopMost(this, false);
        const int answer = MsgBox(std::string(isAlt ? "<ALT>" : "<CTRL>") + "F" + std::to_string(n) +
                                      " is already associated with a URL.\r\n\r\nThe URL already saved is: " + stored +
                                      "\r\n\r\nSelect Yes to Overwrite, No to Cancel.",
                                  vbYesNo, "Warning!");
        refused = answer != vbYes;
        winui::SetTopMost(this, true);
    });
    return refused;
}

bool frmHotKey::addHotKeyURL(const std::string& URL, bool isAlt, int n) {
    bool written = false;
    Trapped("HotKey: addHotKeyURL Module.", [&] {
        if (IsKeyNumber(n)) written = WriteHotKeyURL(isAlt, n, URL);
    });
    return written;
}

// Nothing clears CaptionChanged after Apply, so a following OK writes the caption once more.
void frmHotKey::tbDisplayName_Change() {
    CaptionChanged = true;
    cbApply.Enable(true);
}

// Writes the caption for the combination held in HotKeyNumber and HotKeyIsCtrl, then reloads the
// bar to show it. The store functions take isAlt, hence the negated flag.
void frmHotKey::cbApply_Click() {
    Trapped("HotKey: cbApply_Click Module.", [&] {
        if (!CaptionChanged) return;
        // HotKeyNumber starts at 0, which is outside 1 to 12, so a caption cannot be stored before
        // a combination has been recorded.
        if (!IsKeyNumber(HotKeyNumber)) {
            popUpMsgBox("HotKey: cbApply_Click Module.\r\nInternal Error, Key Number is Invalid!", true);
            return;
        }
        if (!WriteHotKeyCaption(!HotKeyIsCtrl, HotKeyNumber, tbDisplayName->GetValue().utf8_string()))
            popUpMsgBox("HotKey: cbApply_Click Module.\r\nError Updating Registry String for Caption!", true);
        HotKeyHost().EnumHotKeyArray();
    });
}

void frmHotKey::cbOK_Click() {
    Trapped("HotKey: cbOK_Click Module.", [&] {
        // Must come before Unload, as it reads the name box. The window closes even when the
        // caption could not be written.
        cbApply_Click();
        Unload();
    });
}

// Does not undo a recorded hotkey, which is already in the store; only a caption that was not
// applied is dropped.
void frmHotKey::cbCancel_Click() {
    Trapped("HotKey: cbCancel_Click Module.", [&] { Unload(); });
}

void frmHotKey::cbHelp_Click() {
    Trapped("HotKey: cbHelp_Click Module.", [&] { OpenHelpTopic(this, kRecorderHelpTopic); });
}

void frmHotKey::TimerSetFocus_Timer() {
    // Errors are ignored here: the tick only moves the focus.
    bool failed = false;
    try {
        FocusKeyBox();
    } catch (...) {
        failed = true;
    }
    // The high bit means that Ctrl is still held down. Returning without Stop keeps the timer
    // running, so the focus is tried again 100 ms later.
    if (winui::GetAsyncKeyState(winui::VK_CONTROL) & 0x8000) return;
    if (failed) return;
    winui::DoEvents();
    // DoEvents may have run a handler that unloaded the window, and a hidden window must not be
    // raised again.
    if (unloaded_) return;
    FocusKeyBox();
    TimerSetFocus.Stop();
}

}  // namespace tabrelle::hotkeys
