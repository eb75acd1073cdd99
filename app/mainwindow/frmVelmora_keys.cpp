// The form's URL box, hot keys and keyboard, and browser host control events.
#include <wx/app.h>
#include <wx/utils.h>

#include "app/features/hotkeys/frmDisplayHotKeys.h"
#include "app/features/hotkeys/frmHotKey.h"
#include "app/foundation/utilities.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/keys_form.h"
#include "app/panels/latebound.h"
#include "app/panels/panelhost.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/com/connpoint.h"
#include "platform/com/object.h"
#include "platform/shell/htmlhelp.h"
#include "platform/shell/shell.h"
#include "platform/winui/keystate.h"
#include "platform/winui/menushortcut.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

namespace lb = tabrelle::latebound;

namespace {

// The hot-key bar's event interface.
constexpr IID kBarEvents = GuidLiteral("{46762F6A-0A4F-4785-AF2E-CCF4765686F1}");
// COM events arrive by number, so these have to match the bar's own event interface; BarEvents
// pairs each one with a handler.
constexpr DISPID kBarButtonClicked = 1, kBarOnError = 3, kBarManageHotKeys = 4, kBarFinishedNormalLayout = 5;

// Climbs from w through its parents until it meets the ancestor. The comparison comes before the
// top-level test, so a top-level ancestor still matches, but the climb does not go on past such a
// window: a control in a dialog owned by the form is not inside the form. A null on either side
// gives false, so a form without a URL box needs no test at the call.
bool IsWithin(wxWindow* w, wxWindow* ancestor) {
    for (; w && ancestor; w = w->GetParent()) {
        if (w == ancestor) return true;
        if (w->IsTopLevel()) break;
    }
    return false;
}

// What a hot-key bar event reports when it fails: the handlers have no trap
// of their own, and an error may not end the program.
template <typename Fn>
void Untrapped(const char* name, Fn fn) {
    // Catches whatever type is thrown, because the work it wraps runs from the event loop, where
    // no caller is waiting to handle an error.
    try {
        fn();
    } catch (...) {
        formsupport::Report(std::string(name) + " Module Error #: ");
    }
}

// The sink for the hot-key bar's events. COM reference counts decide how long it lives, so it may
// outlast the form; that is why it keeps a plain pointer that Detach clears, and why its handlers
// test that pointer. Clicks and errors are queued to the form, while the other two events run
// inside the bar's call.
class BarEvents final : public com::DispatchObject {
public:
    explicit BarEvents(frmVelmora* form) : DispatchObject(kBarEvents), form_(form) {
        table()
            .method("ButtonClicked", kBarButtonClicked, [this](com::DispCall& c) {
                // The arguments are copied into locals because the queued handler runs after this
                // call, and its argument block, are gone. The URL is held as a string of its own
                // for the same reason.
                std::int16_t type = 0, num = 0;
                std::string url;
                c.i2(0, &type);
                c.i2(1, &num);
                c.str(2, &url);
                // The high bit means the key is down at this moment. It is sampled here because
                // the user may have let go of Shift by the time the queued handler runs.
                const bool shift = (winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000) != 0;
                // The lambda captures the form pointer and not the sink, so it does not depend on
                // the sink still existing. It waits in the form's own event queue, and wx drops
                // what is pending there when the form is destroyed.
                if (frmVelmora* f = form_)
                    f->CallAfter([f, type, num, url, shift] {
                        winui::ScopedKeyState keys;
                        // Puts back the Shift state sampled at the click, so that the handler
                        // decides by what was held then and not by what is held now.
                        keys.Set(winui::VK_SHIFT, shift);
                        Untrapped("HotKeyBar1_ButtonClicked",
                                  [&] { f->Keys().handling.HotKeyBar1_ButtonClicked(type, num, url); });
                    });
                return S_OK;
            })
            .method("OnError", kBarOnError, [this](com::DispCall& c) {
                std::int32_t n = 0;
                std::string d;
                c.i4(0, &n);
                c.str(1, &d);
                // Queued like the click, so the bar has its answer before the handler starts.
                if (frmVelmora* f = form_) f->CallAfter([f, n, d] { f->Keys().handling.HotKeyBar1_OnError(n, d); });
                return S_OK;
            })
            .method("ManageHotKeys", kBarManageHotKeys, [this](com::DispCall&) {
                // Runs at once: the handler has finished before the bar gets its S_OK.
                if (form_) form_->Keys().handling.HotKeyBar1_ManageHotKeys();
                return S_OK;
            })
            .method("FinishedNormalLayout", kBarFinishedNormalLayout, [this](com::DispCall&) {
                if (form_) form_->Keys().handling.HotKeyBar1_FinishedNormalLayout();
                return S_OK;
            });
    }
    // From here on an event still gets S_OK but reaches no handler. Work already queued holds its
    // own form pointer and is not affected.
    void Detach() { form_ = nullptr; }

private:
    // Not owned; null after Detach.
    frmVelmora* form_;
};

// The sink for one browser host control. The controls share one set of form handlers, so each sink
// carries the index that tells them which control is speaking. The handlers run inside the
// control's call, which is what lets two of the events hand a Cancel value back.
class BrowserEvents final : public com::DispatchObject {
public:
    BrowserEvents(frmVelmora* form, std::int16_t index)
        : DispatchObject(browserhost::DIID__DTBL_WB_Control_Events), form_(form), index_(index) {
        namespace ev = browserhost::ev;
        // Builds the handler for both key events, which differ in one flag. The returned lambda
        // holds this and the flag by value, so it stays valid after the constructor's local is
        // gone.
        auto keyEvent = [this](bool down) {
            return [this, down](com::DispCall& c) {
                std::int16_t code = 0, mask = 0;
                c.i2(0, &code);
                c.i2(1, &mask);
                if (!Seen(down ? "KeyDown" : "KeyUp")) return S_OK;
                if (down) form_->WebBrowser1_KeyDown(index_, code, mask);
                else form_->WebBrowser1_KeyUp(index_, code, mask);
                return S_OK;
            };
        };
        table()
            .method("KeyDown", ev::KeyDown, keyEvent(true))
            .method("KeyUp", ev::KeyUp, keyEvent(false))
            .method("StatusTextChange", ev::StatusTextChange, [this](com::DispCall& c) {
                std::string text;
                c.str(0, &text);
                if (Seen("StatusTextChange")) form_->WebBrowser1_StatusTextChange(index_, text);
                return S_OK;
            })
            .method("NavigateComplete2", ev::NavigateComplete2, [this](com::DispCall&) {
                if (Seen("NavigateComplete2")) form_->WebBrowser1_NavigateComplete2(index_);
                return S_OK;
            })
            .method("WindowClosing", ev::WindowClosing, [this](com::DispCall&) {
                if (Seen("WindowClosing")) form_->WebBrowser1_WindowClosing(index_);
                return S_OK;
            })
            .method("TranslateAccelerator", ev::TranslateAccelerator, [this](com::DispCall& c) {
                // Cancel is argument 4, so a call with fewer than five arguments cannot be
                // answered and is left alone.
                if (!Seen("TranslateAccelerator") || c.count() < 5) return S_OK;
                std::vector<std::uint8_t> msg;
                // The window message comes over as raw bytes and is passed on undecoded; the
                // handling object reads it.
                c.arg(0).toBytes(&msg);
                std::int16_t mask = 0;
                c.i2(3, &mask);
                bool cancel = false;
                c.boolean(4, &cancel);
                form_->WebBrowser1_TranslateAccelerator(index_, msg, mask, cancel);
                // Written back only when set. Otherwise the caller's argument keeps the value it
                // came with.
                if (cancel) c.setArg(4, Variant(true));
                return S_OK;
            })
            .method("ShowContextMenu", ev::ShowContextMenu, [this](com::DispCall& c) {
                // Unlike its neighbours this is a callable that may be unset; without one the
                // control gets a plain S_OK.
                if (Seen("ShowContextMenu") && form_->WebBrowser1_ShowContextMenu) {
                    std::vector<Variant> args;
                    // The handler works on copies and may change them, or even the length of the
                    // list. That is why both counts are tested before item 4 goes back; changes to
                    // the other items are dropped.
                    for (std::size_t i = 0; i < c.count(); ++i) args.push_back(c.arg(i));
                    form_->WebBrowser1_ShowContextMenu(index_, args);
                    // Cancel comes back by reference.
                    if (c.count() >= 5 && args.size() >= 5) c.setArg(4, args[4]);
                }
                return S_OK;
            });
    }
    // Makes Seen return false, which stops the handlers before they touch the form.
    void Detach() { form_ = nullptr; }

private:
    // False once the form is gone.
    bool Seen(const char* event) {
        if (!form_) return false;
        // The hook is told of the event before the form's handler runs, and it runs foreign code
        // that may close the form. So form_ is read again afterwards instead of relying on the
        // test above.
        if (const auto& seen = form_->Keys().browserEventSeen) seen(event, index_);
        return form_ != nullptr;
    }
    frmVelmora* form_;
    std::int16_t index_;
};

}  // namespace

// ---- the area ----

void frmVelmora::KeyAreaDeleter::operator()(KeyArea* area) const {
    // Takes the area apart in the reverse sense of BuildKeyHandling: first whatever could still
    // call into it is cut off, then the memory goes. The handlers reach the area through Keys(),
    // so one running after the delete would use freed memory.
    if (!area) return;
    // The window goes on raising focus events while it is taken down.
    if (wxComboBox* box = area->form.tbURL) {
        box->Unbind(wxEVT_COMBOBOX, &frmVelmora::OnURLBoxPick, &area->form);
        box->Unbind(wxEVT_SET_FOCUS, &frmVelmora::OnURLBoxSetFocus, &area->form);
        box->Unbind(wxEVT_KILL_FOCUS, &frmVelmora::OnURLBoxKillFocus, &area->form);
    }
    // A tick of either timer would call the handling object inside the area.
    area->form.timerTBURLFocus.SetEnabled(false);
    area->form.TimerHotKeyMgtRelay.SetEnabled(false);
    // The sink is detached before the connection is ended, so an event raised in between finds no
    // form. The cast holds because BuildKeyHandling stores nothing but a BarEvents here.
    if (area->barSink) static_cast<BarEvents*>(area->barSink.get())->Detach();
    for (auto& [index, link] : area->browsers) {
        static_cast<BrowserEvents*>(link.sink.get())->Detach();
        if (link.control) com::Unadvise(link.control.get(), browserhost::DIID__DTBL_WB_Control_Events, link.cookie);
    }
    if (area->barControl && area->barSink) com::Unadvise(area->barControl.get(), kBarEvents, area->barCookie);
    // Withdraws the host registered at the end of BuildKeyHandling. It lives inside the area, so
    // the hot-key windows must not keep its address.
    hotkeys::ForgetHotKeyHost(&area->hotKeyHost);
    area->dispatcher.Detach();
    delete area;
}

// Dereferences without a test, so it may be called only between BuildKeyHandling and the end of
// the area. The advise methods below test keyArea_ themselves because they can be asked outside
// that span.
frmVelmora::KeyArea& frmVelmora::Keys() { return *keyArea_; }

// Makes the area first, since the commands, timers and sinks set up below reach their handlers
// through it. The File and Help menus must exist by now; the URL box and the hot-key bar may be
// missing, and their wiring is then left out.
void frmVelmora::BuildKeyHandling() {
    keyArea_.reset(new KeyArea(*this));
    KeyArea& k = *keyArea_;

    // File and Help items; their shortcuts are shown only, the keys come
    // through the form's key handlers.
    fnmAssignHotKey = mnuFile->Append(wxID_ANY, "Assign Hotkey to this URL");
    winui::ShowMenuShortcut(fnmAssignHotKey, 'H', winui::kCtrlMask);
    fmuManageHotkeys = mnuFile->Append(wxID_ANY, "Manage Hotkeys");
    hmuHelpHelpFile = mnuHelp->Append(wxID_ANY, "Read Help File");
    winui::ShowMenuShortcut(hmuHelpHelpFile, 0x70, 0);
    // This menu hangs on no menu bar, so the area owns it and the form's member is just an alias.
    // It is shown by PopUpHotKeyMenu.
    k.hotKeyMenu = std::make_unique<wxMenu>();
    mnuHotKeyRightClick = k.hotKeyMenu.get();
    mnuHotKeyRightClickMgt = mnuHotKeyRightClick->Append(wxID_ANY, "Manage Hot Keys");
    // The commands look the area up when they run instead of holding a reference to it from now.
    AddCommand("fnmAssignHotKey", fnmAssignHotKey, [this] { Keys().handling.fnmAssignHotKey_Click(); });
    AddCommand("fmuManageHotkeys", fmuManageHotkeys, [this] { Keys().handling.fmuManageHotKeys_Click(); });
    AddCommand("hmuHelpHelpFile", hmuHelpHelpFile, [this] { hmuHelpHelpFile_Click(); });
    AddCommand("mnuHotKeyRightClickMgt", mnuHotKeyRightClickMgt, [this] { Keys().handling.mnuHotKeyRightClickMgt_Click(); });

    RegisterSingleTimer("timerTBURLFocus", &timerTBURLFocus);
    RegisterSingleTimer("TimerHotKeyMgtRelay", &TimerHotKeyMgtRelay);
    // The timers get an interval and a handler here but are not started; the handlers switch them
    // through SetFocusRelayEnabled and SetHotKeyMgtRelayEnabled.
    timerTBURLFocus.SetInterval(100);
    timerTBURLFocus.OnTimer = [this] { Keys().handling.timerTBURLFocus_Timer(); };
    TimerHotKeyMgtRelay.SetInterval(100);
    TimerHotKeyMgtRelay.OnTimer = [this] { Keys().handling.TimerHotKeyMgtRelay_Timer(); };

    if (tbURL) {
        tbURL->Bind(wxEVT_COMBOBOX, &frmVelmora::OnURLBoxPick, this);
        tbURL->Bind(wxEVT_SET_FOCUS, &frmVelmora::OnURLBoxSetFocus, this);
        tbURL->Bind(wxEVT_KILL_FOCUS, &frmVelmora::OnURLBoxKillFocus, this);
    }

    // Code and shift go through by reference, so the handling object can change a key before it
    // travels on. IsWithin, not a plain comparison, decides whether the URL box has the key,
    // because the target can be a child window of the combo box.
    k.dispatcher.Attach(this, [this](wxWindow* target, int& code, int& shift, bool down) {
        Keys().handling.FormKeyEvent(IsWithin(target, tbURL), code, shift, down);
    });

    if (HotKeyBar1) {
        auto sink = com::MakeObject<BarEvents>(this);
        k.barSink = ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
        k.barControl = ComPtr<IUnknown>(static_cast<IUnknown*>(HotKeyBar1.get()));
        DWORD cookie = 0;
        // The cookie is needed later to end the connection, so it is kept only when the bar
        // accepted the sink.
        if (SUCCEEDED(com::Advise(k.barControl.get(), kBarEvents, k.barSink.get(), &cookie))) k.barCookie = cookie;
    }
    hotkeys::SetHotKeyHost(&k.hotKeyHost);
}

// ---- the URL box ----

void frmVelmora::OnURLBoxPick(wxCommandEvent&) {
    // A locked box keeps its text: the pick only hands the focus back.
    if (urlBoxLocked_) tbURL->ChangeValue(wxString::FromUTF8(urlBoxLockedText_));
    // Runs for a locked box too, after its text has been put back.
    Keys().handling.URLBoxPicked();
}
void frmVelmora::OnURLBoxSetFocus(wxFocusEvent& e) {
    // Skipping lets the native control handle the focus change as well; without it the box could
    // lose its caret handling.
    e.Skip();
    Keys().handling.URLBoxFocusIn();
}
void frmVelmora::OnURLBoxKillFocus(wxFocusEvent& e) {
    e.Skip();
    Keys().handling.URLBoxFocusOut();
}

std::string frmVelmora::URLBoxText() { return tbURL ? tbURL->GetValue().utf8_string() : std::string(); }

// Changes the text from the program. ChangeValue sends no text event, so this is not mistaken for
// typing.
void frmVelmora::SetURLBoxText(const std::string& text) {
    if (!tbURL) return;
    tbURL->ChangeValue(wxString::FromUTF8(text));
    // The saved copy has to follow, or the next pick in a locked box would bring back the older
    // text.
    if (urlBoxLocked_) urlBoxLockedText_ = text;
}

// A box that is not editable still lets the user pick from its list. So locking also saves the
// current text, which OnURLBoxPick restores after such a pick. The flag is kept even when there is
// no box.
void frmVelmora::SetURLBoxLocked(bool locked) {
    urlBoxLocked_ = locked;
    if (!tbURL) return;
    if (locked) urlBoxLockedText_ = URLBoxText();
    tbURL->SetEditable(!locked);
}

void frmVelmora::FocusURLBox() {
    if (!tbURL) return;
    // Inside an engine notification the focus moves once it has returned.
    if (InEngineNotification()) {
        // The box is tested again because it may be gone when the queued call runs.
        CallAfter([this] {
            if (tbURL) tbURL->SetFocus();
        });
        return;
    }
    tbURL->SetFocus();
}

// ---- hot keys and help ----

void frmVelmora::EnumHotKeyArray() { Keys().handling.EnumHotKeyArray(); }
void frmVelmora::HotKeyNavigate(int n, int keyCode, int modifier, bool newPanel) {
    Keys().handling.HotKeyNavigate(n, keyCode, modifier, newPanel);
}
// Reads the count from the handling object on each call; the form keeps no copy that could fall
// behind.
std::int16_t frmVelmora::HotKeyCount() { return Keys().handling.HotKeyCount; }
void frmVelmora::hmuHelpHelpFile_Click() { Keys().handling.hmuHelpHelpFile_Click(); }

// ---- the browser host controls' events ----

void frmVelmora::AdviseBrowserEvents(std::int16_t controlIndex, IUnknown* control) {
    // Connects a sink to one control under its index. Without a control or an area there is
    // nothing to connect, and the call does nothing.
    if (!control || !keyArea_) return;
    // Any earlier link under this index goes first. Otherwise the old sink would stay connected
    // and its events would arrive as well.
    UnadviseBrowserEvents(controlIndex);
    KeyArea::BrowserLink link;
    auto sink = com::MakeObject<BrowserEvents>(this, controlIndex);
    link.sink = ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
    link.control = ComPtr<IUnknown>(control);
    DWORD cookie = 0;
    // On failure the link dies with this scope, so an entry in the map stands for a connection
    // that was made and has a usable cookie.
    if (FAILED(com::Advise(control, browserhost::DIID__DTBL_WB_Control_Events, link.sink.get(), &cookie))) return;
    link.cookie = cookie;
    Keys().browsers[controlIndex] = std::move(link);
}

// An unknown index is ignored, so callers need not know whether a link exists. The sink is
// detached before Unadvise, and the entry is erased last because it holds the pointers and the
// cookie used until then.
void frmVelmora::UnadviseBrowserEvents(std::int16_t controlIndex) {
    if (!keyArea_) return;
    auto& browsers = Keys().browsers;
    auto it = browsers.find(controlIndex);
    if (it == browsers.end()) return;
    static_cast<BrowserEvents*>(it->second.sink.get())->Detach();
    com::Unadvise(it->second.control.get(), browserhost::DIID__DTBL_WB_Control_Events, it->second.cookie);
    browsers.erase(it);
}

void frmVelmora::WebBrowser1_KeyDown(std::int16_t index, std::int16_t KeyCode, std::int16_t Shift) {
    Keys().handling.WebBrowser1_KeyDown(index, KeyCode, Shift);
}
void frmVelmora::WebBrowser1_KeyUp(std::int16_t index, std::int16_t KeyCode, std::int16_t Shift) {
    Keys().handling.WebBrowser1_KeyUp(index, KeyCode, Shift);
}
void frmVelmora::WebBrowser1_NavigateComplete2(std::int16_t index) {
    Keys().handling.WebBrowser1_NavigateComplete2(index);
}
void frmVelmora::WebBrowser1_StatusTextChange(std::int16_t index, const std::string& text) {
    Keys().handling.WebBrowser1_StatusTextChange(index, text);
}
// Cancel is passed on by reference; what the handling object sets travels back through here to the
// sink, which writes it into the event's argument.
void frmVelmora::WebBrowser1_TranslateAccelerator(std::int16_t index, const std::vector<std::uint8_t>& pMsg,
                                                  std::int16_t Shift, bool& Cancel) {
    Keys().handling.WebBrowser1_TranslateAccelerator(index, pMsg, Shift, Cancel);
}
void frmVelmora::WebBrowser1_WindowClosing(std::int16_t index) { Keys().handling.WebBrowser1_WindowClosing(index); }

// ---- the form lent to the handlers ----

Variant FormKeyView::CallBar(const char* name, std::vector<Variant> args, bool property) {
    // Calls the bar by member name through IDispatch. Without a bar this raises error 91, so the
    // wrappers below test for the bar first and give an empty answer instead.
    if (!form_.HotKeyBar1) throw VbError(91, "Tabrelle", "Object variable or With block variable not set");
    ComPtr<IDispatch> bar;
    // A bar without IDispatch and a name the bar does not know end in the same error 438, as a
    // late-bound call in Visual Basic would.
    if (FAILED(form_.HotKeyBar1.As(IID_IDispatch, &bar)) || !bar)
        throw VbError(438, "Tabrelle", "Object doesn't support this property or method");
    DISPID id = 0;
    if (FAILED(bar->GetIDsOfNames(name, &id))) throw VbError(438, "Tabrelle", "Object doesn't support this property or method");
    return lb::Invoke(bar.get(), id, property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD, std::move(args));
}

bool FormKeyView::HotKeyBandVisible() {
    if (!form_.CoolBar1) return false;
    return form_.CoolBar1->Model().Band("HotKeyList").Visible;
}

// Keep leaves the bar as it is, and so does a missing bar.
void FormKeyView::LayoutBar(keys::BarLayout layout) {
    if (!form_.HotKeyBar1) return;
    switch (layout) {
        case keys::BarLayout::Normal: CallBar("LayoutNormal", {}); break;
        case keys::BarLayout::CtrlOnly: CallBar("LayoutCTRL_Only", {}); break;
        case keys::BarLayout::AltOnly: CallBar("LayoutALT_Only", {}); break;
        case keys::BarLayout::Keep: break;
    }
}

bool FormKeyView::BarButtonEnabled(int type, int n) {
    if (!form_.HotKeyBar1) return false;
    // Type and number go over as 16-bit values, the width in which the bar's click event brings
    // them. The final true makes this a property read; the neighbouring calls are methods.
    return CallBar("ButtonEnabled", {Variant(static_cast<std::int16_t>(type)), Variant(static_cast<std::int16_t>(n))},
                   true)
        .asBool();
}

std::string FormKeyView::BarButtonURL(int type, int n) {
    if (!form_.HotKeyBar1) return {};
    return CallBar("ButtonURL", {Variant(static_cast<std::int16_t>(type)), Variant(static_cast<std::int16_t>(n))})
        .asString();
}

void FormKeyView::SetBarButton(int type, int n, const std::string& caption, const std::string& url) {
    if (!form_.HotKeyBar1) return;
    CallBar("SetButton", {Variant(static_cast<std::int16_t>(type)), Variant(static_cast<std::int16_t>(n)),
                          Variant(caption), Variant(url)});
}

void FormKeyView::RefreshCoolBar() {
    if (form_.CoolBar1) form_.CoolBar1->RefreshBands();
}

bool FormKeyView::RotationRunning() { return form_.ToolbarItemChecked("Toolbar1:StartRotating"); }

std::string FormKeyView::BoxText() { return form_.URLBoxText(); }
void FormKeyView::SetBoxText(const std::string& text) { form_.SetURLBoxText(text); }
// The answer without a box is -1, the same as wx gives when nothing is selected.
int FormKeyView::BoxListIndex() { return form_.tbURL ? form_.tbURL->GetSelection() : -1; }
std::string FormKeyView::BoxListItem(int index) { return form_.URLListItem(index); }
void FormKeyView::BoxListRemove(int index) {
    // Delete needs a valid index, so one outside the list, such as the -1 of no selection, is
    // ignored.
    if (form_.tbURL && index >= 0 && index < static_cast<int>(form_.tbURL->GetCount()))
        form_.tbURL->Delete(static_cast<unsigned>(index));
}
void FormKeyView::BoxListInsert(const std::string& text, int index) { form_.URLListInsert(text, index); }
bool FormKeyView::BoxLocked() { return form_.URLBoxLocked(); }
void FormKeyView::SetBoxLocked(bool locked) { form_.SetURLBoxLocked(locked); }
void FormKeyView::SelectAllBoxText() {
    if (form_.tbURL) form_.tbURL->SelectAll();
}
void FormKeyView::FocusBox() { form_.FocusURLBox(); }
void FormKeyView::FocusGrid() {
    if (form_.MSFlexGrid1) form_.MSFlexGrid1->SetFocus();
}
void FormKeyView::FocusForm() { form_.SetFocus(); }
void FormKeyView::SetFocusRelayEnabled(bool enabled) { form_.timerTBURLFocus.SetEnabled(enabled); }
void FormKeyView::SetHotKeyMgtRelayEnabled(bool enabled) { form_.TimerHotKeyMgtRelay.SetEnabled(enabled); }
void FormKeyView::PopUpHotKeyMenu() {
    // The mouse position is in screen coordinates, while PopupMenu wants them relative to the
    // form.
    if (form_.mnuHotKeyRightClick)
        form_.PopupMenu(form_.mnuHotKeyRightClick, form_.ScreenToClient(wxGetMousePosition()));
}
bool FormKeyView::HotKeyEditorLoaded() { return hotkeys::frmHotKey::Loaded() != nullptr; }
void FormKeyView::FireHotKeyEditorFocusTimer() {
    if (hotkeys::frmHotKey* f = hotkeys::frmHotKey::Loaded()) f->FireFocusTimer();
}
void FormKeyView::OpenHotKeyEditor(const std::string& url) { hotkeys::frmHotKey::Instance().saveHotKey(url); }
void FormKeyView::ShowHotKeyList() {
    hotkeys::frmDisplayHotKeys& w = hotkeys::frmDisplayHotKeys::Instance();
    // Show alone does nothing for a window that is already visible behind others; Raise brings it
    // to the front.
    w.Show();
    w.Raise();
}
bool FormKeyView::OpenHelpTopic(const std::string& topic) {
    // In an HTML Help address the part after the double colon is the topic inside the file, and
    // the part after the angle bracket names the window to show it in. A null window handle means
    // the topic was not opened.
    return shell::HtmlHelpA(&form_, shell::ProgramFolder() + "/Tabrelle.chm::/" + topic + ">main",
                            shell::HH_DISPLAY_TOPIC, 0) != nullptr;
}
void FormKeyView::RunCommand(keys::KeyCommand command) {
    // By their rows: saving needs its item enabled (a page is shown);
    // opening reports an empty list itself.
    using keys::KeyCommand;
    // The last row also takes whatever is not named above it, so a new KeyCommand would open the
    // help until it gets a line of its own here.
    const char* row = command == KeyCommand::SaveCurrentURL     ? "fmuFileSaveURL"
                      : command == KeyCommand::OpenAllSavedURLs ? "fmuFileOpenAllURLs"
                      : command == KeyCommand::AssignHotKey     ? "fnmAssignHotKey"
                      : command == KeyCommand::FindInPage       ? "emuFind"
                                                                : "hmuHelpHelpFile";
    form_.Commands.Run(row);
}
void FormKeyView::FocusFindDialog() { tabrelle::FocusFindDialog(); }
void FormKeyView::MarkImages() {
    form_.Commands.Run("fmuFileMarkImages");
}
void FormKeyView::SetStatusText(const std::string& text) { form_.SetStatusPanelText(1, text); }
// The function runs from the event loop once the current event has been dealt with.
void FormKeyView::Defer(std::function<void()> fn) { form_.CallAfter(std::move(fn)); }
void FormKeyView::DoEvents() { PanelDoEvents(1); }

// ---- what the hot-key windows reach ----

void FormHotKeyHost::ShowHotKeyListBand() {
    // The band has to be shown first, so that the refresh lays the bar out with it.
    form_.ShowHotKeyListBand();
    if (form_.CoolBar1) form_.CoolBar1->RefreshBands();
}

std::string FormHotKeyHost::ButtonCaption(int type, int num) {
    if (!form_.HotKeyBar1) return {};
    return view_.CallBar("ButtonCaption", {Variant(static_cast<std::int16_t>(type)), Variant(static_cast<std::int16_t>(num))})
        .asString();
}

}  // namespace tabrelle
