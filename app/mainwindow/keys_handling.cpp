/*
 * Handles the main window's keys, URL box, hot keys and browser control events, and turns them
 * into panel navigation, new panels, focus moves and bar layouts. An event is first looked up in
 * the key tables, giving a KeyDecision; deferred work then applies its bar layout and passes its
 * action to RunAction. Enter in the URL box takes two events: the key-down arms it and the key-up
 * navigates. Flags in Panels and Flags, reached through the reference functions below, keep a
 * second request from starting while one is pending, so a path that starts nothing has to release
 * them. Focus requests are left in the Pending members, which timerTBURLFocus_Timer serves one at
 * a time.
 */
#include "app/mainwindow/keys_handling.h"

#include "app/features/hotkeys/hotkey_store.h"
#include "app/foundation/programstate.h"
#include "app/foundation/stringtable.h"
#include "app/mainwindow/form_support.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/sinks/CustomWB.h"
#include "platform/winui/keystate.h"

namespace tabrelle::keys {

namespace lb = tabrelle::latebound;
namespace {

// A trapped error: the handler's text, its number, a line break and its
// description.
void Report(const std::string& text) {
    // Callers use this inside a catch block, where there is a trapped error for Current to
    // describe.
    const formsupport::Trapped e = formsupport::Current();
    PanelReport(text + std::to_string(e.number) + "\r\n" + e.description, true, false);
}

// Dispatch ids for late-bound reads from the browser object, used by LocationURLOf and
// ActiveElementOf.
constexpr DISPID kLocationURL = 3, kDocument = 18;
constexpr const char* kAboutBlank = "about:blank";

// Gives a reference so that callers need no null test: a missing host becomes error 91 and goes to
// the caller's catch.
IPanelHost& Host() {
    IPanelHost* h = PanelHost();
    if (!h) throw VbError(91, "Tabrelle", "Object variable or With block variable not set");
    return *h;
}

// The high bit, 0x8000, means the key is down; the other bits are masked off. Deferred work sets
// up a ScopedKeyState first, so that this answers for the moment of the event and not for the
// later idle turn.
bool ShiftDownNow() { return (winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000) != 0; }

// Throws when the panel has no browser, unlike ActiveElementOf, which gives null. RunAction relies
// on the throw to treat a missing source page as a failed add.
std::string LocationURLOf(std::int16_t panel) {
    ComPtr<IDispatch> b = PanelBrowser(panel);
    if (!b) throw VbError(91, "Tabrelle", "Object variable or With block variable not set");
    return lb::Get(b.get(), kLocationURL).asString();
}

// Null covers a missing browser and a missing document alike. The result may be stored as a focus
// target, since the focus timer skips a null element.
ComPtr<IDispatch> ActiveElementOf(std::int16_t panel) {
    ComPtr<IDispatch> b = PanelBrowser(panel);
    if (!b) return nullptr;
    ComPtr<IDispatch> doc = lb::Get(b.get(), kDocument).asDispatch();
    if (!doc) return nullptr;
    return lb::GetNamed(doc.get(), "activeElement").asDispatch();
}

// Reads four bytes, lowest first: 00 01 00 00 gives 0x100. A record too short for the read gives 0
// instead of reading past its end. Each byte is widened before its shift, so a top byte of 0x80 or
// more does not overflow a signed int.
std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (b.size() < at + 4) return 0;
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

}  // namespace

// These return references to shared state, so an assignment through them is seen wherever Panels
// and Flags are used. ShiftOpenHandled is the latch for a pending open: it is set when Enter goes
// down or a hot key asks for a new panel, and cleared when that request fails or is refused.
bool& ShiftOpenHandled() { return Panels.KeyNavigationPending; }
bool& URLBoxEnterArmed() { return Panels.URLBoxEnterDown; }
bool& URLBoxNavigating() { return Flags.URLBoxNavigating; }
bool& HotKeyNavigating() { return Flags.HotKeyNavigating; }
std::string& LastURLBoxText() { return Panels.LastURLBoxText; }

// ---- entry points of the form's events ----

int KeyHandling::ChordMask(int keyCode, int shift, bool down) {
    // A modifier's own events are not recorded; they count with the mask they came with.
    if (keyCode == kKeyShift || keyCode == kKeyCtrl || keyCode == kKeyAlt) return shift;
    if (down) {
        // Auto-repeat overwrites the entry, so the mask of the latest key-down counts.
        heldAtDown_[keyCode] = shift;
        return shift;
    }
    // A key let go together with its modifiers (a chord typed quickly, or
    // sent at once) may come up after them: it is taken with the modifiers
    // it went down with.
    auto it = heldAtDown_.find(keyCode);
    // A key-up with no recorded key-down, such as one pressed while another window had the focus,
    // has only its own mask.
    if (it == heldAtDown_.end()) return shift;
    const int held = it->second;
    heldAtDown_.erase(it);
    // With Ctrl+N where Ctrl comes up first, N's key-up arrives with mask 0, and 0 | Ctrl still
    // gives Ctrl. Modifiers pressed since the key-down are kept as well. The entry is already
    // erased, so it serves one key-up.
    return shift | held;
}

void KeyHandling::FormKeyEvent(bool inURLBox, int& keyCode, int& shift, bool down) {
    // Copies are taken because keyCode may be cleared below and the deferred work runs after the
    // caller's variables are gone.
    const int code = keyCode, mask = ChordMask(keyCode, shift, down);
    // Whether the key is consumed is decided now, from the tables alone; the
    // handlers' work follows at the next idle turn, with Shift as it was.
    const KeyDecision shortcut = MenuShortcut(code, mask, down);
    // A menu shortcut ends here, before the form handlers are queued, so one chord does not also
    // run as a form key.
    if (shortcut.consume) {
        keyCode = 0;
        view_.Defer([this, shortcut, code] { RunAction(shortcut, code); });
        return;
    }
    const bool band = view_.HotKeyBandVisible();
    bool consumed = (down ? FormKeyDown(code, mask, band) : FormKeyUp(code, mask, band)).consume;
    // The URL box's table is asked only when the form did not take the key, the same order the
    // deferred handlers follow.
    if (!consumed && inURLBox) consumed = URLBoxKey(code, down).consume;
    // Queued even for a key that is not consumed, because a decision can change the bar or arm a
    // flag while the key goes on to its control.
    view_.Defer([this, inURLBox, code, mask, down] {
        winui::ScopedKeyState keys;
        keys.Set(winui::VK_SHIFT, (mask & kShift) != 0);
        // The handlers take references and set k to 0 when they consume the key; that zero is what
        // keeps the URL box handler from acting on a key the form has used.
        int k = code, s = mask;
        if (down) {
            Form_KeyDown(k, s);
            if (k != 0 && inURLBox) tbURL_KeyDown(k, s);
        } else {
            Form_KeyUp(k, s);
            if (k != 0 && inURLBox) tbURL_KeyUp(k, s);
        }
    });
    if (consumed) keyCode = 0;
}

void KeyHandling::URLBoxPicked() {
    // Shift is sampled at the pick, because tbURL_Click chooses between the active panel and a new
    // one by it and the user may have let go by the idle turn.
    const bool shiftDown = ShiftDownNow();
    view_.Defer([this, shiftDown] {
        winui::ScopedKeyState keys;
        keys.Set(winui::VK_SHIFT, shiftDown);
        tbURL_Click();
    });
}
void KeyHandling::URLBoxFocusIn() {
    view_.Defer([this] { tbURL_GotFocus(); });
}
void KeyHandling::URLBoxFocusOut() {
    // The panels are read as they are when the focus goes: the handler that
    // ends a navigation may move the focus and clear the panel's Navigating
    // in one turn, before the work below runs.
    const bool loading = FocusTakenByLoadingPanel();
    view_.Defer([this, loading] { tbURL_LostFocus(loading); });
}

// ---- the form's keys ----

void KeyHandling::ApplyBar(BarLayout layout) {
    if (layout != BarLayout::Keep) view_.LayoutBar(layout);
}

void KeyHandling::FocusActivePanelBrowser() {
    // MapArray turns the panel number into the browser's own index. The checked at() throws for a
    // number outside the array, including a negative one, which the cast makes very large.
    Host().FocusBrowser(Panels.MapArray.at(static_cast<std::size_t>(Panels.ActivePanel)));
}

// Carries out only the action of a decision; the bar layout, the consumed key and the editor focus
// are left to the caller. The key code is needed only for HotKey.
void KeyHandling::RunAction(const KeyDecision& d, int keyCode) {
    switch (d.action) {
        case KeyAction::HotKey: HotKeyNavigate(d.hotKey, keyCode, d.modifier, d.newPanel); break;
        case KeyAction::NewPanelFromPanel0:
        case KeyAction::NewPanelFromActive: {
            // The two actions differ in the page they copy, the active panel's or panel 0's, and
            // in the failure text.
            const bool fromPage = d.action == KeyAction::NewPanelFromActive;
            bool ok = false;
            try {
                std::int16_t np = 0;
                ok = AddWebBrowser(np, Variant(LocationURLOf(fromPage ? Panels.ActivePanel : 0)), Variant(""), false);
            } catch (...) {
                ok = false;
            }
            if (!ok)
                PanelReport(fromPage ? "Could Not Add New WebBrowser Panel in TranslateAccelerator CTRL-N"
                                     : "Could not add New WebBrowser Panel from <Ctrl><N>",
                            true, false);
            break;
        }
        case KeyAction::FindInPage:
            FocusFindPending = true;
            view_.RunCommand(KeyCommand::FindInPage);
            break;
        case KeyAction::ArmFind: FocusFindPending = true; break;
        case KeyAction::RefocusActiveElement:
            FocusElementPending = true;
            // The element is captured now, while it still has the page's focus, and focused again
            // later by timerTBURLFocus_Timer.
            PendingFocusElement = FocusTarget{false, ActiveElementOf(Panels.ActivePanel)};
            break;
        case KeyAction::FocusURLBox: view_.FocusBox(); break;
        case KeyAction::Reload: {
            std::int16_t p = -1;
            ReloadPanel(p);
            break;
        }
        case KeyAction::RelayFocusURLBox:
            // Besides the direct focus call, the pending flag makes the focus timer repeat it, in
            // case something takes the focus in between.
            FocusURLBoxPending = true;
            view_.FocusBox();
            break;
        case KeyAction::GridThenURLBox:
            FocusURLBoxPending = true;
            view_.FocusGrid();
            view_.FocusBox();
            break;
        case KeyAction::SaveCurrentURL: view_.RunCommand(KeyCommand::SaveCurrentURL); break;
        case KeyAction::OpenAllSavedURLs: view_.RunCommand(KeyCommand::OpenAllSavedURLs); break;
        case KeyAction::AssignHotKey: view_.RunCommand(KeyCommand::AssignHotKey); break;
        case KeyAction::MarkImages: view_.MarkImages(); break;
        case KeyAction::Help: view_.RunCommand(KeyCommand::ReadHelpFile); break;
        default: break;
    }
}

void KeyHandling::Form_KeyDown(int& KeyCode, int& Shift) {
    try {
        const KeyDecision d = FormKeyDown(KeyCode, Shift, view_.HotKeyBandVisible());
        // The bar goes first because HotKeyNavigate looks at whether the hot key band is showing
        // and puts back the normal layout.
        ApplyBar(d.bar);
        // Saved before KeyCode is cleared, since the action still needs the real key.
        const int code = KeyCode;
        if (d.consume) KeyCode = 0;
        if (d.action == KeyAction::HotKey) Shift = 0;
        RunAction(d, code);
    } catch (...) {
        Report("Form_KeyDown Module Error #: ");
    }
}

void KeyHandling::Form_KeyUp(int& KeyCode, int& Shift) {
    try {
        const KeyDecision d = FormKeyUp(KeyCode, Shift, view_.HotKeyBandVisible());
        if (d.action == KeyAction::ClearShiftOpen) {
            // Only a latch that belongs to an armed Enter is released here. A hot key's new panel
            // disarms Enter first, so this key-up leaves its latch alone.
            if (URLBoxEnterArmed()) ShiftOpenHandled() = false;
            return;
        }
        ApplyBar(d.bar);
        // With the editor loaded, its focus timer takes the place of the key's action, and KeyCode
        // is left as it came.
        if (d.editorFocus && view_.HotKeyEditorLoaded()) {
            view_.FireHotKeyEditorFocusTimer();
            return;
        }
        const int code = KeyCode;
        if (d.consume) KeyCode = 0;
        if (d.action == KeyAction::HotKey || d.action == KeyAction::SaveCurrentURL) Shift = 0;
        RunAction(d, code);
    } catch (...) {
        Report("Form_KeyUp Module Error #: ");
    }
}

// ---- the URL box ----

bool KeyHandling::RefuseBrowsing(bool checkAutoLoading) {
    // Returns true after telling the user why. Rotation blocks any request; an auto-loading active
    // panel blocks only those that would navigate it, so HotKeyNavigate passes false for a new
    // panel.
    if (view_.RotationRunning()) {
        PanelReport(StringTableText(105), false, false);
        return true;
    }
    if (checkAutoLoading && Panel(Panels.ActivePanel).AutoLoading) {
        PanelReport(StringTableText(106), false, false);
        return true;
    }
    return false;
}

// Key-up steps 1.4.1 to 1.4.7: the active panel to the text.
void KeyHandling::NavigateActiveFromBox(const std::string& text, bool) {
    cSinkArrayClass& active = Panel(Panels.ActivePanel);
    // The panel's address and counters are set before NavigatePanel, so the new navigation starts
    // from fresh values.
    active.LoadedURL = text;
    active.reSetCounters();
    active.BareRun = false;
    URLBoxNavigating() = false;
    // Marks the coming loss of focus as our own, so that tbURL_LostFocus does not put it down to a
    // loading page.
    URLBoxFocusHandOff = true;
    FocusActivePanelBrowser();
    NavigatePanel(Panels.ActivePanel, Variant(text), false, false, Variant(""));
    // Set again because the focus handlers clear the flag, and one may have run since the first
    // focus move; FocusActiveElement is a second move.
    URLBoxFocusHandOff = true;
    FocusActiveElement(Panels.ActivePanel);
}

void KeyHandling::OpenBoxTextInNewPanel(const std::string& text) {
    std::int16_t np = 0;
    bool ok = false;
    try {
        ok = AddWebBrowser(np, Variant(text), Variant(""), false);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // A failed add has no usable panel number, so the focus below goes to panel 0.
        np = 0;
        // No page will finish for it: a later Shift request must not wait.
        ShiftOpenHandled() = false;
        PanelReport("Could Not add new Browser Panel.", true, false);
    }
    URLBoxNavigating() = false;
    URLBoxFocusHandOff = true;
    FocusActiveElement(np);
}

void KeyHandling::tbURL_KeyDown(int& KeyCode, int& Shift) {
    (void)Shift;
    try {
        switch (URLBoxKey(KeyCode, true).action) {
            case KeyAction::ArmEnter:
                // Arms Enter and takes the latch together, and only when no open is pending.
                // Auto-repeat therefore changes nothing: the second key-down finds the latch
                // already set.
                if (!ShiftOpenHandled()) ShiftOpenHandled() = URLBoxEnterArmed() = true;
                break;
            case KeyAction::SwallowKey: KeyCode = 0; break;
            case KeyAction::RefocusURLBox:
                FocusElementPending = true;
                PendingFocusElement = FocusTarget{true, nullptr};
                break;
            case KeyAction::SkipListClick: {
                // GTK raises a pick only when the key moved the selection:
                // one that did not leaves the next real pick alone.
                SkipNextURLClick = true;
                // If the list stood at 2 and is still at 2 at the idle turn, no pick is coming and
                // the skip is withdrawn. If it moved to 3, the skip stays for tbURL_Click to use
                // up.
                const int before = view_.BoxListIndex();
                view_.Defer([this, before] {
                    if (SkipNextURLClick && view_.BoxListIndex() == before) SkipNextURLClick = false;
                });
                break;
            }
            default: break;
        }
    } catch (...) {
        Report("tbURL_KeyDown Module Error #: ");
    }
}

void KeyHandling::tbURL_KeyUp(int& KeyCode, int& Shift) {
    try {
        const KeyAction a = URLBoxKey(KeyCode, false).action;
        // An Enter released here but not armed here, for instance pressed in another window, does
        // not navigate. Disarming before the work means one press acts once even if a later step
        // throws.
        if (a == KeyAction::EnterNavigate && URLBoxEnterArmed()) {
            URLBoxEnterArmed() = false;
            URLBoxFocusHandOff = true;
            const std::string text = view_.BoxText();
            if (text != kAboutBlank) Panel(Panels.ActivePanel).CheckTypedURL = true;
            if (!ShiftDownNow()) {
                if (RefuseBrowsing(true)) {
                    // Nothing was started: the next Enter must not wait for a page.
                    ShiftOpenHandled() = false;
                    return;
                }
                NavigateActiveFromBox(text, false);
            } else {
                OpenBoxTextInNewPanel(text);
            }
            view_.SetBoxLocked(false);
            KeyCode = 0;
            Shift = 0;
        } else if (a == KeyAction::RestoreAddress) {
            // The address comes from the browser itself, so what was typed is dropped, and
            // LastURLBoxText is kept equal to what the box shows.
            const std::string url = LocationURLOf(Panels.ActivePanel);
            view_.SetBoxText(url);
            LastURLBoxText() = url;
        } else if (a == KeyAction::ClearShiftOpen) {
            if (URLBoxEnterArmed()) ShiftOpenHandled() = false;
        }
    } catch (...) {
        Report("tbURL_KeyUp Module Error #: ");
    }
}

void KeyHandling::tbURL_Click() {
    try {
        // Uses up the skip set by tbURL_KeyDown: moving through the list with keys changes the
        // selection without opening the entry.
        if (SkipNextURLClick) {
            SkipNextURLClick = false;
            return;
        }
        // While the box is locked a pick opens nothing and only hands the focus back to the page.
        if (view_.BoxLocked()) {
            FocusActiveElement(Panels.ActivePanel);
            return;
        }
        URLBoxFocusHandOff = true;
        const int picked = view_.BoxListIndex();
        // Moves the picked entry to the top: picking index 2 of a, b, c leaves c, a, b. The entry
        // is copied before it is removed, and the box text is set again afterwards because
        // changing the list can disturb it. An index of -1 means nothing is selected, so the list
        // stays as it is.
        if (view_.BoxText() != kAboutBlank && picked >= 0) {
            const std::string entry = view_.BoxListItem(picked);
            view_.BoxListRemove(picked);
            view_.BoxListInsert(entry, 0);
            view_.SetBoxText(entry);
        }
        if (!ShiftDownNow()) {
            if (RefuseBrowsing(true)) return;
            NavigateActiveFromBox(view_.BoxText(), false);
        } else {
            // Kept aside because adding a panel may change the box; the same text is put back once
            // the add is over.
            const std::string text = view_.BoxText();
            std::int16_t np = 0;
            bool ok = false;
            try {
                ok = AddWebBrowser(np, Variant(text), Variant(""), false);
            } catch (...) {
                ok = false;
            }
            if (!ok) {
                np = 0;
                PanelReport("Could Not add new Browser Panel.", true, false);
            }
            URLBoxNavigating() = false;
            URLBoxFocusHandOff = true;
            view_.SetBoxText(text);
            FocusActiveElement(np);
            view_.SetBoxLocked(false);
        }
    } catch (...) {
        Report("tbURL_Click Module Error #: ");
    }
}

void KeyHandling::tbURL_GotFocus() {
    try {
        URLBoxFocusHandOff = false;
        // Selecting everything lets the next typed character replace the old address.
        if (!view_.BoxLocked()) view_.SelectAllBoxText();
    } catch (...) {
        Report("tbURL_GotFocus Module Error #: ");
    }
}

bool KeyHandling::FocusTakenByLoadingPanel() {
    // Adding a panel also makes it navigate, so a focus lost during an add is not counted as taken
    // by a page.
    if (Flags.AddingWebBrowser) return false;
    try {
        // PanelUBound is the last valid index, hence <=. A throw while reading the panels counts
        // as not loading.
        for (std::int16_t p = 0; p <= PanelUBound(); ++p)
            if (Panel(p).Navigating) return true;
    } catch (...) {
    }
    return false;
}

// For direct calls, where the panels' state now is the state at the loss of focus; deferred work
// passes the state it saved.
void KeyHandling::tbURL_LostFocus() { tbURL_LostFocus(FocusTakenByLoadingPanel()); }

void KeyHandling::tbURL_LostFocus(bool panelLoading) {
    try {
        // The flag ends up true only when a loading page took the focus. A hand-off wins over a
        // loading panel and is used up here, so it excuses one loss of focus.
        URLBoxNavigating() = false;
        if (URLBoxFocusHandOff) {
            URLBoxFocusHandOff = false;
        } else if (panelLoading) {
            URLBoxNavigating() = true;
        }
    } catch (...) {
        Report("tbURL_LostFocus Module Error #: ");
    }
}

void KeyHandling::timerTBURLFocus_Timer() {
    // Switched off first, so each start gives one tick. A tick serves one request, in the order
    // editor, URL box, element, Find dialog; the others stay pending for a later start.
    view_.SetFocusRelayEnabled(false);
    if (view_.HotKeyEditorLoaded()) {
        view_.FireHotKeyEditorFocusTimer();
    } else if (FocusURLBoxPending) {
        view_.FocusBox();
        FocusURLBoxPending = false;
    } else if (FocusElementPending) {
        FocusElementPending = false;
        // The target is moved out and the member reset before focusing, so the element is not held
        // afterwards and a request made during the focus call is not overwritten.
        FocusTarget target = std::move(PendingFocusElement);
        PendingFocusElement = FocusTarget{};
        if (target.urlBox) {
            view_.FocusBox();
        } else if (target.element) {
            // The element was captured earlier and its page may have changed since. If focus
            // fails, SetFocus is tried, and a second failure is ignored because a missed focus
            // move does no harm.
            try {
                lb::CallNamed(target.element.get(), "focus");
            } catch (...) {
                try {
                    lb::CallNamed(target.element.get(), "SetFocus");
                } catch (...) {
                }
            }
        }
    } else if (FocusFindPending) {
        FocusFindPending = false;
        view_.FocusFindDialog();
    }
}

// ---- hot keys ----

void KeyHandling::EnumHotKeyArray() {
    try {
        // Zeroed first, so a throw while the bar is being filled leaves a count of 0 and not the
        // old one.
        HotKeyCount = 0;
        HotKeyCount = hotkeys::FillBarFromStore(
            [this](int type, int n, const std::string& caption, const std::string& url) {
                view_.SetBarButton(type, n, caption, url);
            });
        view_.RefreshCoolBar();
    } catch (...) {
        const formsupport::Trapped e = formsupport::Current();
        PanelReport("in Enum HotKeyArray Module Error #: " + std::to_string(e.number) + "\r\n, " + e.description,
                    true, false);
    }
}

void KeyHandling::HotKeyNavigate(int n, int keyCode, int modifier, bool newPanel) {
    (void)keyCode;
    if (view_.HotKeyBandVisible()) view_.LayoutBar(BarLayout::Normal);
    // Tested before the flag is taken, so a refusal has nothing to release.
    if (RefuseBrowsing(!newPanel)) return;
    // One hot key navigation at a time: a key pressed while the flag is set is dropped without a
    // message. The flag is still set on return when a navigation was started.
    if (HotKeyNavigating()) return;
    HotKeyNavigating() = true;
    // Every road below that starts no navigation clears the flag again, so a
    // refused key never blocks the next one.
    const int type = ButtonTypeOf(modifier);
    if (type < 0) {
        HotKeyNavigating() = false;
        return;
    }
    if (!view_.BarButtonEnabled(type, n)) {
        HotKeyNavigating() = false;
        PanelReport(UnboundHotKeyText(modifier, n), false, false);
        return;
    }
    const std::string url = view_.BarButtonURL(type, n);
    if (newPanel) {
        // Another open is pending, so this one is dropped, and the hot key flag just taken is
        // given back.
        if (ShiftOpenHandled()) {
            HotKeyNavigating() = false;
            return;
        }
        // Disarmed before the latch is taken: the key-up handlers clear the latch only while Enter
        // is armed, so letting go of the keys of this chord cannot release it early.
        URLBoxEnterArmed() = false;
        ShiftOpenHandled() = true;
        std::int16_t np = 0;
        bool ok = false;
        try {
            ok = AddWebBrowser(np, Variant(url), Variant(""), false);
        } catch (...) {
            // Both flags are released before the error goes on, or later hot keys would be blocked
            // by a panel that was not added.
            HotKeyNavigating() = ShiftOpenHandled() = false;
            throw;
        }
        if (!ok) HotKeyNavigating() = ShiftOpenHandled() = false;
        return;
    }
    if (Flags.SlideShowRunning) {
        // The navigate procedure leaves the panel alone during a slide show.
        HotKeyNavigating() = false;
        return;
    }
    FocusActivePanelBrowser();
    NavigatePanel(Panels.ActivePanel, Variant(url), false, false, Variant(""));
}

void KeyHandling::HotKeyBar1_ButtonClicked(int, int number, const std::string& url) {
    // A button with no address, or a number below 1, has nothing to open.
    if (url.empty() || number < 1) return;
    if (ShiftDownNow()) {
        std::int16_t np = 0;
        AddWebBrowser(np, Variant(url), Variant(""), false);
    } else {
        NavigatePanel(Panels.ActivePanel, Variant(url), false, false, Variant(""));
    }
}

void KeyHandling::HotKeyBar1_OnError(int number, const std::string& description) {
    PanelReport("Error in HotKeyBar,\r\nError #: " + std::to_string(number) + "\r\n" + description, true, false);
}

// The menu is opened from a timer tick, not inside the bar's own event.
void KeyHandling::HotKeyBar1_ManageHotKeys() { view_.SetHotKeyMgtRelayEnabled(true); }

// Starts the focus timer once the bar has settled, so pending focus requests are served after the
// layout.
void KeyHandling::HotKeyBar1_FinishedNormalLayout() { view_.SetFocusRelayEnabled(true); }

void KeyHandling::TimerHotKeyMgtRelay_Timer() {
    // Switched off before the menu opens, so the timer does not fire again while the menu is up.
    view_.SetHotKeyMgtRelayEnabled(false);
    view_.PopUpHotKeyMenu();
}

void KeyHandling::fnmAssignHotKey_Click() {
    try {
        // The editor starts with the address now in the URL box.
        view_.OpenHotKeyEditor(view_.BoxText());
    } catch (...) {
        Report("fnmAssignHotKey_Click Module Error #: ");
    }
}

void KeyHandling::fmuManageHotKeys_Click() {
    try {
        view_.ShowHotKeyList();
    } catch (...) {
        Report("fmuManageHotKeys_Click Module Error #: ");
    }
}

void KeyHandling::mnuHotKeyRightClickMgt_Click() { fmuManageHotKeys_Click(); }

void KeyHandling::hmuHelpHelpFile_Click() {
    try {
        const bool shown = view_.OpenHelpTopic("intro.htm");
        view_.FocusForm();
        if (!shown) PanelReport("Unable to load help file.", true, false);
    } catch (...) {
        Report("hmuHelpHelpFile_Click Module Error #: ");
    }
}

// ---- the browser host controls' events ----

// A key with Shift, Ctrl or Alt that the control reports as a plain key
// event (its own window had the focus, not the page): taken as the
// accelerator hook would take it, without a Cancel to give.
bool KeyHandling::AcceleratorFromKeyEvent(int keyCode, int shift, bool down) {
    // False leaves the key to the plain handlers. True means it was treated as an accelerator,
    // even when the table gives no action, so the caller does not handle it a second time.
    if (!PageKeyIsAccelerator(keyCode, shift)) return false;
    const KeyDecision d = Accelerator(keyCode, down ? kWmKeyDown : kWmKeyUp, shift);
    if (d.action != KeyAction::None)
        view_.Defer([this, d, keyCode] {
            try {
                RunAction(d, keyCode);
            } catch (...) {
                Report("WebBrowser1_TranslateAccelerator Module Error #: ");
            }
        });
    return true;
}

void KeyHandling::WebBrowser1_KeyDown(std::int16_t, int keyCode, int shift) {
    try {
        if (AcceleratorFromKeyEvent(keyCode, shift, true)) return;
        const KeyDecision d = BrowserKeyDown(keyCode, shift, view_.HotKeyBandVisible());
        // Only the bar layout of a plain key-down is used, so nothing is queued when it stays as
        // it is.
        if (d.bar == BarLayout::Keep) return;
        view_.Defer([this, d] {
            try {
                ApplyBar(d.bar);
            } catch (...) {
                Report("WebBrowser1_KeyDown Module Error #: ");
            }
        });
    } catch (...) {
        Report("WebBrowser1_KeyDown Module Error #: ");
    }
}

void KeyHandling::WebBrowser1_KeyUp(std::int16_t, int keyCode, int shift) {
    try {
        if (AcceleratorFromKeyEvent(keyCode, shift, false)) return;
        const KeyDecision d = BrowserKeyUp(keyCode, shift, view_.HotKeyBandVisible());
        // An empty decision has no work, which saves an idle turn for ordinary typing in the page.
        if (d == KeyDecision{}) return;
        view_.Defer([this, d, keyCode] {
            try {
                ApplyBar(d.bar);
                if (d.editorFocus && view_.HotKeyEditorLoaded()) view_.FireHotKeyEditorFocusTimer();
                RunAction(d, keyCode);
            } catch (...) {
                Report("WebBrowser1_KeyUp Module Error #: ");
            }
        });
    } catch (...) {
        Report("WebBrowser1_KeyUp Module Error #: ");
    }
}

void KeyHandling::WebBrowser1_NavigateComplete2(std::int16_t index) {
    try {
        (void)FindPanelByControlIndex(index);
    } catch (...) {
        Report("WebBrowser1_NavigateComplete2 Module Error #: ");
    }
}

void KeyHandling::WebBrowser1_StatusTextChange(std::int16_t index, const std::string& text) {
    try {
        const std::int16_t p = FindPanelByControlIndex(index);
        // Background panels report status too; only the active panel's text is shown, and an index
        // with no panel is ignored.
        if (p >= 0 && p == Panels.ActivePanel) view_.SetStatusText(text);
    } catch (...) {
    }
}

void KeyHandling::WebBrowser1_TranslateAccelerator(std::int16_t, const std::vector<std::uint8_t>& msg, int shift,
                                                   bool& cancel) {
    try {
        // The message number sits at byte 4 and wParam at byte 8 of the record. The key is the low
        // 16 bits of wParam: 0x0001004E gives 0x4E. A record that is too short reads as message 0
        // or key 0.
        const std::uint32_t message = Read32(msg, 4);
        const int key = static_cast<int>(Read32(msg, 8) & 0xFFFF);
        const KeyDecision d = Accelerator(key, message, shift);
        // Cancel is only ever raised here, so a value already set by the caller stays. It has to
        // be decided before returning, while the action can wait.
        if (d.consume) cancel = true;
        if (d.action == KeyAction::None) return;
        view_.Defer([this, d, key] {
            try {
                RunAction(d, key);
            } catch (...) {
                Report("WebBrowser1_TranslateAccelerator Module Error #: ");
            }
        });
    } catch (...) {
        Report("WebBrowser1_TranslateAccelerator Module Error #: ");
    }
}

void KeyHandling::WebBrowser1_WindowClosing(std::int16_t index) {
    try {
        // DeleteBrowser is removing this panel itself: it owns the flag.
        if (Flags.DeletingBrowser || Flags.AbortLoops) return;
        const std::int16_t p = FindPanelByControlIndex(index);
        if (p < 0) return;
        // The id is kept, not the panel number, because panels may be deleted or renumbered before
        // the idle turn.
        const std::uint64_t id = Panel(p).Id();
        view_.Defer([this, id] { CloseClosedPanel(id); });
    } catch (...) {
        Report("WebBrowser1_WindowClosing Module Error #: ");
    }
}

void KeyHandling::CloseClosedPanel(std::uint64_t id) {
    try {
        // Tested again, since a delete or a shutdown may have begun after the work was queued.
        if (Flags.DeletingBrowser || Flags.AbortLoops || Flags.AppClosing) return;
        std::int16_t p = FindPanelById(id);
        if (p < 0 || Host().BrowserCount() < 2) return;  // the last panel is never deleted
        if (p == Panels.ActivePanel) {
            // The page the user looked at closed: back to the one before,
            // when that is another live panel.
            const std::int16_t prev = PreviousPanel();
            // With panels 0 to 3, a previous panel of 5 or -1 falls back to panel 0. If panel 0 is
            // itself the one closing, the target equals p and no other panel is selected first.
            const std::int16_t target = (prev >= 0 && prev <= PanelUBound() && prev != p) ? prev : 0;
            if (target != p) {
                SelectPanel(target);
                view_.DoEvents();
            }
            // DoEvents may have run work that removed or moved panels, so the number is looked up
            // again and the delete is dropped if the panel is gone.
            p = FindPanelById(id);
            if (p < 0 || Flags.AbortLoops) return;
        }
        DeleteBrowser(p, true, false, false, false);
        for (int i = 0; i < 3; ++i) view_.DoEvents();
    } catch (...) {
        Report("WebBrowser1_WindowClosing Module Error #: ");
    }
}

}  // namespace tabrelle::keys
