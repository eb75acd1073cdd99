/*
 * Gives the panel code its hold on the main window: browser controls, thumbnail boxes and timers
 * kept by control index, and calls passed on to the form's panel list, menus, status bar and URL
 * box. The Load methods make the indexed elements and the Unload methods drop them. Looking up a
 * missing element gives null, but switching or reading a missing timer raises error 340. Timers
 * and the picture box of index 0 exist from construction, while browser 0 waits for its first use.
 * Timer ticks go back to the form with their kind and index.
 */
#include "app/mainwindow/formpanelhost.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <algorithm>
#include <stdexcept>

#include "app/foundation/conversions.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/panel_registry.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/com/dispatch.h"
#include "platform/winui/prompter.h"
#include "platform/winui/pump.h"
#include "platform/winui/twips.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

using namespace formsupport;

namespace {
// A control index outside the arrays, or an element that is not loaded:
// the control array's own error.
[[noreturn]] void ControlArrayError() {
    throw VbError(340, "Tabrelle", "Control array element does not exist");
}
// The limit itself is a valid index, so 0 to 1000 pass and -1 or 1001 raise the error.
constexpr std::int16_t kMaxElements = 1000;
void CheckIndex(std::int16_t c) {
    if (c < 0 || c > kMaxElements) ControlArrayError();
}
}  // namespace

int PanelTimerDesignInterval(PanelTimer t) {
    switch (t) {
        case PanelTimer::ProgressUpdate: return 25;
        case PanelTimer::PageFinished: return 75;
        case PanelTimer::ResetUserClicked: return 250;
        case PanelTimer::UpdateSinkArray: return 100;
        case PanelTimer::SingleMode: return 1000;
        case PanelTimer::DrawThumb: return 150;
        case PanelTimer::EnumLinks: return 15;
        case PanelTimer::ClearPBar: return 1000;
        case PanelTimer::PageTimeout: return 1500;
    }
    // Reached only by a value outside the cases above.
    return 1000;
}

// Browser 0 is left out here; EnsureFirstBrowser makes it when it is first asked for.
FormPanelHost::FormPanelHost(frmVelmora& form) : form_(form) {
    // Element 0 of every per-panel array is on the form from the start.
    for (int t = 0; t < kPanelTimerCount; ++t) LoadTimer(0, static_cast<PanelTimer>(t));
    LoadThumbPicture(0);
}

// Timers are stopped before the browsers are removed, so that no tick reaches the form while its
// controls are going. BrowserUnloading is not called on this path, unlike in UnloadBrowser.
FormPanelHost::~FormPanelHost() {
    for (auto& list : timers_)
        for (auto& t : list)
            if (t) t->SetEnabled(false);
    for (auto& [c, b] : browsers_) {
        std::vector<Variant> none;
        if (b.disp) com::InvokeId(b.disp.get(), browserhost::id::Remove, DISPATCH_METHOD, none);
    }
    browsers_.clear();
}

// ---- per-panel elements ----

void FormPanelHost::EnsureFirstBrowser() {
    // One automatic attempt only: if creating browser 0 fails, later lookups give null instead of
    // trying again. A direct LoadBrowser(0) still makes a new attempt.
    if (firstTried_ || browsers_.count(0)) return;
    // Set before the load, because the BrowserLoaded hook runs inside it and may ask for browser 0
    // again.
    firstTried_ = true;
    LoadBrowser(0);
}

// Counting can itself create browser 0, so the first call may run the BrowserLoaded hook.
int FormPanelHost::BrowserCount() {
    EnsureFirstBrowser();
    return static_cast<int>(browsers_.size());
}

// Lists what is loaded now and, unlike BrowserCount, does not create browser 0. The result is a
// copy, so a caller may load or unload browsers while walking it.
std::vector<std::int16_t> FormPanelHost::BrowserIndices() const {
    std::vector<std::int16_t> out;
    for (const auto& [c, b] : browsers_) out.push_back(c);
    return out;
}

// Index 0 is created on demand; another index gives null until LoadBrowser has made it.
ComPtr<IDispatch> FormPanelHost::Browser(std::int16_t c) {
    if (c == 0) EnsureFirstBrowser();
    auto it = browsers_.find(c);
    return it == browsers_.end() ? nullptr : it->second.disp;
}

// Does not create browser 0, so the window calls built on this one find nothing until something
// else has loaded it.
wxWindow* FormPanelHost::BrowserWindow(std::int16_t c) {
    auto it = browsers_.find(c);
    return it == browsers_.end() || !it->second.control ? nullptr : it->second.control->ControlWindow();
}

// Loading an index twice returns the control already there, without calling the hook again. A
// failed step returns null and stores nothing, so the same index can be tried later.
ComPtr<IDispatch> FormPanelHost::LoadBrowser(std::int16_t c) {
    CheckIndex(c);
    if (c == 0) firstTried_ = true;
    auto it = browsers_.find(c);
    if (it != browsers_.end()) return it->second.disp;
    BrowserElement e;
    if (FAILED(CoCreateInstance(browserhost::CLSID_TBL_WB_Control, nullptr, CLSCTX_INPROC_SERVER, IID_IControl,
                                e.control.put_void())))
        return nullptr;
    // Stacked in the browser pane at the browsers' place there.
    const wxRect r = form_.BrowserPaneRect();
    // The pane can have no size yet, so width and height are raised to at least 1 pixel.
    if (FAILED(e.control->CreateControlWindow(form_.pbRightBox, r.x, r.y, std::max(1, r.width),
                                              std::max(1, r.height))))
        return nullptr;
    if (FAILED(e.control.As(IID_IDispatch, &e.disp)) || !e.disp) return nullptr;
    // Stored before the hook is called, so that code run by BrowserLoaded can already find the
    // browser under its index.
    browsers_[c] = e;
    if (BrowserLoaded) BrowserLoaded(c, e.disp);
    return e.disp;
}

// An index that is not loaded is ignored. The hook runs while the browser can still be looked up;
// after that the entry goes first and the control's own Remove comes last.
void FormPanelHost::UnloadBrowser(std::int16_t c) {
    auto it = browsers_.find(c);
    if (it == browsers_.end()) return;
    // This copy holds its own references, which keep the control alive after the entry is erased.
    BrowserElement e = it->second;
    if (BrowserUnloading) BrowserUnloading(c, e.disp);
    browsers_.erase(it);
    // The control's Remove has taken its window away; one that is still
    // there goes with the element.
    if (e.control) {
        // Hidden first, so the window is off the screen even if Remove does not take it away.
        if (wxWindow* w = e.control->ControlWindow()) w->Hide();
        std::vector<Variant> none;
        if (e.disp) com::InvokeId(e.disp.get(), browserhost::id::Remove, DISPATCH_METHOD, none);
    }
}

wxWindow* FormPanelHost::ThumbPicture(std::int16_t c) {
    auto it = thumbs_.find(c);
    return it == thumbs_.end() ? nullptr : it->second;
}

// False means the index already had a picture box, which is kept as it is; true means a new one
// was made.
bool FormPanelHost::LoadThumbPicture(std::int16_t c) {
    CheckIndex(c);
    if (thumbs_.count(c)) return false;
    // A picture box of its own: a drawing surface, never shown.
    auto* box = new wxPanel(form_.pbLeftBox ? static_cast<wxWindow*>(form_.pbLeftBox) : &form_, wxID_ANY,
                            wxDefaultPosition, wxSize(1, 1));
    box->Hide();
    thumbs_[c] = box;
    return true;
}

void FormPanelHost::UnloadThumbPicture(std::int16_t c) {
    auto it = thumbs_.find(c);
    if (it == thumbs_.end()) return;
    // The box is a child window of the form, so it is destroyed through wxWidgets; the map holds
    // just a plain pointer to it.
    it->second->Destroy();
    thumbs_.erase(it);
}

// Null stands both for an index beyond the list and for a slot whose timer was never loaded or has
// been unloaded.
winui::FormTimer* FormPanelHost::Timer(std::int16_t c, PanelTimer t) {
    const auto& list = timers_[static_cast<int>(t)];
    if (c < 0 || static_cast<size_t>(c) >= list.size()) return nullptr;
    return list[static_cast<size_t>(c)].get();
}

void FormPanelHost::LoadTimer(std::int16_t c, PanelTimer t) {
    CheckIndex(c);
    auto& list = timers_[static_cast<int>(t)];
    // The list grows to fit the index and leaves the slots between empty: loading index 3 into a
    // list of one makes four slots, with 1 and 2 null.
    if (static_cast<size_t>(c) >= list.size()) list.resize(static_cast<size_t>(c) + 1);
    auto& slot = list[static_cast<size_t>(c)];
    if (slot) return;
    winui::FormTimer* first = c == 0 ? nullptr : Timer(0, t);
    auto timer = std::make_unique<winui::FormTimer>();
    // A later element starts with element 0's interval of the moment, not with the design value.
    // If the EnumLinks timer 0 has been set to 40 ms, a new one gets 40 and not 15.
    timer->SetInterval(first ? first->Interval() : PanelTimerDesignInterval(t));
    frmVelmora* form = &form_;
    // Kind and index are captured by value, so each tick tells the form which element it came
    // from.
    timer->OnTimer = [form, t, c] { form->PanelTimer_Timer(t, c); };
    slot = std::move(timer);
}

void FormPanelHost::UnloadTimer(std::int16_t c, PanelTimer t) {
    auto& list = timers_[static_cast<int>(t)];
    if (c < 0 || static_cast<size_t>(c) >= list.size() || !list[static_cast<size_t>(c)]) return;
    // Stopped now, deleted at the next idle turn: the element may be ticking.
    winui::FormTimer::DeleteLater(list[static_cast<size_t>(c)].release());
}

// Called before each use of a timer below, which then relies on Timer giving a real pointer.
void FormPanelHost::ThrowIfGone(std::int16_t c, PanelTimer t) {
    if (!Timer(c, t)) ControlArrayError();
}

void FormPanelHost::SetTimerEnabled(std::int16_t c, PanelTimer t, bool enabled) {
    ThrowIfGone(c, t);
    Timer(c, t)->SetEnabled(enabled);
}

bool FormPanelHost::TimerEnabled(std::int16_t c, PanelTimer t) {
    ThrowIfGone(c, t);
    return Timer(c, t)->Enabled();
}

// Sets the interval of this element only; for index 0 it also becomes the starting interval of
// timers loaded later.
void FormPanelHost::SetTimerInterval(std::int16_t c, PanelTimer t, int ms) {
    ThrowIfGone(c, t);
    Timer(c, t)->SetInterval(ms);
}

void FormPanelHost::SetBrowserVisible(std::int16_t c, bool visible) {
    if (wxWindow* w = BrowserWindow(c)) w->Show(visible);
}

void FormPanelHost::BringBrowserToFront(std::int16_t c) {
    // Only the front one shows; the others keep their size and go on loading.
    wxWindow* front = BrowserWindow(c);
    // Leaves before anything is hidden, so an index without a window does not blank the pane.
    if (!front) return;
    for (auto& [i, b] : browsers_)
        if (wxWindow* w = b.control ? b.control->ControlWindow() : nullptr)
            if (w != front) w->Hide();
    front->Show();
    front->Raise();
}

void FormPanelHost::FocusBrowser(std::int16_t c) {
    if (wxWindow* w = BrowserWindow(c)) w->SetFocus();
}

std::int32_t FormPanelHost::BrowserWidth(std::int16_t c) {
    wxWindow* w = BrowserWindow(c);
    // Width raises the array error for a missing browser, whereas BrowserHeight answers 0.
    if (!w) ControlArrayError();
    return static_cast<std::int32_t>(TwX(w->GetSize().x));
}

void FormPanelHost::SetBrowserWidth(std::int16_t c, std::int32_t twips) {
    wxWindow* w = BrowserWindow(c);
    if (!w) ControlArrayError();
    // The height stays as it is, and a negative width becomes 0.
    w->SetSize(std::max(0, PxX(twips)), w->GetSize().y);
}

// ---- the panel list ----

std::string FormPanelHost::GridTag() { return form_.MSFlexGrid1->Model().Tag; }
void FormPanelHost::SetGridTag(const std::string& tag) { form_.MSFlexGrid1->Model().Tag = tag; }
int FormPanelHost::GridRows() { return form_.MSFlexGrid1->Model().Rows(); }
void FormPanelHost::GridAddRow(const std::string& text) {
    // Changes to the model's rows or row heights are followed by Sync, which brings the grid
    // control in line with them; changes to a row's text or picture need only a repaint.
    form_.MSFlexGrid1->Model().AddRow(text);
    form_.MSFlexGrid1->Sync();
}
void FormPanelHost::GridRemoveRow(int row) {
    form_.MSFlexGrid1->Model().RemoveRow(row);
    form_.MSFlexGrid1->Sync();
}
std::int32_t FormPanelHost::GridRowHeight(int row) {
    return static_cast<std::int32_t>(form_.MSFlexGrid1->Model().RowHeight(row));
}
void FormPanelHost::SetGridRowHeight(int row, std::int32_t twips) {
    form_.MSFlexGrid1->Model().SetRowHeight(row, twips);
    form_.MSFlexGrid1->Sync();
}
void FormPanelHost::SetGridCurrentCell(int row, int col) { form_.MSFlexGrid1->Model().SetCurrentCell(row, col); }
void FormPanelHost::SetGridCellSettings(std::int32_t textAlignment, std::int32_t pictureAlignment) {
    auto& m = form_.MSFlexGrid1->Model();
    // Works on the current row, so SetGridCurrentCell has to pick the row first.
    auto& r = m.Row(m.CurrentRow());
    r.TextAlignment = textAlignment;
    r.PictureAlignment = pictureAlignment;
}
std::string FormPanelHost::GridCellText(int row) { return form_.MSFlexGrid1->Model().Row(row).Text; }
void FormPanelHost::SetGridCellText(int row, const std::string& text) {
    form_.MSFlexGrid1->Model().Row(row).Text = text;
    form_.MSFlexGrid1->Refresh();
}
std::int32_t FormPanelHost::GridColumnWidth(int col) {
    // The list has a single column, numbered 0. The exception type matters: formsupport::Current
    // turns std::out_of_range into error 9.
    if (col != 0) throw std::out_of_range("Subscript out of range");
    return static_cast<std::int32_t>(form_.MSFlexGrid1->Model().ColumnWidth);
}
void FormPanelHost::AdjustGridWidth(bool callerRefreshes) { form_.AdjustGridWidth(callerRefreshes ? 1 : 0); }
void FormPanelHost::ShowActivePanelRow() { form_.ShowActivePanelRow(); }

// ---- View > Web Panel ----

int FormPanelHost::ViewPanelEntryCount() { return static_cast<int>(form_.vmuViewWebPanelCaptions.size()); }

void FormPanelHost::LoadViewPanelEntry(int index, const std::string& caption) {
    // Entries can only be added at the end: with three entries, 0 to 2, only index 3 is accepted,
    // so the numbers stay without gaps.
    if (index != ViewPanelEntryCount()) ControlArrayError();
    form_.AddViewWebPanelEntry(caption);
}

std::string FormPanelHost::ViewPanelEntryCaption(int index) {
    if (index < 0 || index >= ViewPanelEntryCount()) ControlArrayError();
    return form_.vmuViewWebPanelCaptions[static_cast<size_t>(index)];
}

void FormPanelHost::SetViewPanelEntryCaption(int index, const std::string& caption) {
    if (index < 0 || index >= ViewPanelEntryCount()) ControlArrayError();
    form_.SetViewWebPanelEntryCaption(index, caption);
}

void FormPanelHost::UnloadViewPanelEntry(int index) {
    // Entry 0 is on the form from the start and cannot be unloaded.
    if (index <= 0 || index >= ViewPanelEntryCount()) throw VbError(362, "Tabrelle", "Can't unload controls created at design time");
    form_.RemoveViewWebPanelEntry(index);
}

void FormPanelHost::SetViewWebPanelMenuEnabled(bool enabled) {
    // The menu pointer may be null, in which case the call does nothing.
    if (form_.vmuViewWebPanel) form_.vmuViewWebPanel->Enable(enabled);
}

// ---- buttons, menu items, labels ----

void FormPanelHost::SetItemEnabled(const std::string& key, bool enabled) { form_.SetItemEnabled(key, enabled); }
bool FormPanelHost::ItemChecked(const std::string& key) { return form_.ItemChecked(key); }
bool FormPanelHost::RotationTimerEnabled() { return form_.RotationTimerEnabled(); }
void FormPanelHost::SetRotationTimerEnabled(bool enabled) { form_.SetRotationTimerEnabled(enabled); }
// Passing 0 keeps the interval the timer already has, since SetSingleTimer skips a zero.
void FormPanelHost::StartLinkClickTimer(int ms) { SetSingleTimer("TimerLinkClick", true, ms); }
void FormPanelHost::SetModeTitle(const std::string& text, bool bold, bool blink) {
    form_.SetModeTitle(text, bold, blink);
}
void FormPanelHost::SetModeDetail(const std::string& text, bool bold, bool italic) {
    form_.SetModeDetail(text, bold, italic);
}
void FormPanelHost::ClearModeTitle() { form_.ClearModeTitle(); }
void FormPanelHost::ClearModeDetail() { form_.SetModeDetail("", false, false); }
// The text has to be valid UTF-8; wxWidgets turns an invalid sequence into an empty string.
void FormPanelHost::SetMainWindowTitle(const std::string& text) { form_.SetTitle(wxString::FromUTF8(text)); }

// ---- status bar ----

void FormPanelHost::SetStatusPanelText(int panel, const std::string& text) { form_.SetStatusPanelText(panel, text); }
void FormPanelHost::SetStatusPanelWidth(int panel, std::int32_t width) {
    // Written straight into the status panel, so the repaint has to be asked for separately.
    form_.StatusBar1->Panel(panel).Width = width;
    form_.StatusBar1->RefreshPanels();
}
std::int32_t FormPanelHost::FitStatusPanels(bool showPanel2) { return form_.FitStatusPanels(showPanel2); }
void FormPanelHost::LayoutStatusPanels() { form_.LayoutStatusPanels(); }
void FormPanelHost::ResetStatusBar(bool relayout) { form_.ResetStatusBar(relayout); }
void FormPanelHost::StartDownloadAnimation() { form_.StartDownloadAnimation(); }
void FormPanelHost::StopDownloadAnimation() { form_.StopDownloadAnimation(); }
void FormPanelHost::ShowAnimationBox() { form_.ShowAnimationBox(); }
std::string FormPanelHost::FitTextToWidth(std::int32_t twips, const std::string& text) {
    return form_.FitTextToWidth(twips, text);
}
double FormPanelHost::TwipsPerPixelX() { return winui::TwipsPerPixelX(); }
void FormPanelHost::SetPadlock(int listHeight, const std::string& tooltip) { form_.SetPadlock(listHeight, tooltip); }

// ---- URL box ----

std::string FormPanelHost::URLBoxText() { return form_.URLBoxText(); }
void FormPanelHost::SetURLBoxText(const std::string& text) { form_.SetURLBoxText(text); }
void FormPanelHost::SetURLBoxLocked(bool locked) { form_.SetURLBoxLocked(locked); }
void FormPanelHost::FocusURLBox() { form_.FocusURLBox(); }
int FormPanelHost::URLListCount() { return form_.URLListCount(); }
std::string FormPanelHost::URLListItem(int index) { return form_.URLListItem(index); }
void FormPanelHost::URLListInsert(const std::string& text, int index) { form_.URLListInsert(text, index); }
void FormPanelHost::URLListRemove(int index) {
    // Checked here because the combo box takes an unsigned position, and -1 would become a very
    // large number.
    if (index < 0 || index >= form_.URLListCount()) RaiseError(5);
    form_.tbURL->Delete(static_cast<unsigned>(index));
}

// ---- later additions ----

void FormPanelHost::SetButtonDropDown(const std::string& buttonKey,
                                      const std::vector<std::pair<std::string, std::string>>& items) {
    auto& menus = form_.Toolbar2->Model().Button(buttonKey).ButtonMenus;
    // The new items replace the old ones as a whole, so an empty list leaves the button without a
    // menu.
    menus.clear();
    for (const auto& [text, tag] : items) {
        comctl::ButtonMenu m;
        m.Text = text;
        m.Tag = tag;
        menus.push_back(m);
    }
}

int FormPanelHost::ButtonDropDownCount(const std::string& buttonKey) {
    return static_cast<int>(form_.Toolbar2->Model().Button(buttonKey).ButtonMenus.size());
}

std::int32_t FormPanelHost::RotationCountdown() { return MainState.RotationCountdown; }

bool FormPanelHost::SavedURLListHasURL(const std::string& list) {
    // With no hook set the answer is false, as for a list without the URL.
    return SavedURLListHasURLHook ? SavedURLListHasURLHook(list) : false;
}

void FormPanelHost::ShowSlideStatus(const std::string& text) {
    if (ShowSlideStatusHook) ShowSlideStatusHook(text);
}

std::string FormPanelHost::ItemTag(const std::string& key) { return form_.ItemTag(key); }
void FormPanelHost::SetItemTag(const std::string& key, const std::string& tag) { form_.SetItemTag(key, tag); }

void FormPanelHost::SetSingleTimer(const std::string& name, bool enabled, int intervalMs) {
    winui::FormTimer* t = form_.SingleTimer(name);
    // An unknown timer name is ignored, unlike the per-panel timers, where a missing one raises an
    // error.
    if (!t) return;
    // The interval is set before the timer is switched on, so it starts with the new time.
    if (intervalMs) t->SetInterval(intervalMs);
    t->SetEnabled(enabled);
}

void FormPanelHost::SetSlideShowElapsed(std::int32_t seconds) {
    if (SetSlideShowElapsedHook) SetSlideShowElapsedHook(seconds);
}

// ---- the panel column's thumbnails ----

bool FormPanelHost::DrawsThumbnails() { return true; }

void FormPanelHost::SetGridCellPicture(int row, const wxBitmap& picture) {
    // The row shares ownership of a bitmap object made here, so the caller's own may go out of
    // scope.
    form_.MSFlexGrid1->Model().Row(row).Picture = std::make_shared<const wxBitmap>(picture);
    // While the grid is locked the repaint is left to LockGridUpdate, which refreshes when the
    // last lock goes.
    if (gridLocks_ == 0) form_.MSFlexGrid1->Refresh();
}

void FormPanelHost::LockGridUpdate(bool locked) {
    // Nested locks: the list repaints once the last is off.
    if (locked) {
        // Only the first lock freezes the grid. Two locks and two unlocks take the count through
        // 1, 2, 1, 0, and the grid thaws at the final 0; an unlock at 0 is ignored, so Freeze and
        // Thaw stay paired.
        if (gridLocks_++ == 0) form_.MSFlexGrid1->Freeze();
    } else if (gridLocks_ > 0 && --gridLocks_ == 0) {
        form_.MSFlexGrid1->Thaw();
        form_.MSFlexGrid1->Refresh();
    }
}

void FormPanelHost::RefreshGrid() { form_.MSFlexGrid1->Refresh(); }
bool FormPanelHost::PanelColumnVisible() { return form_.pbLeftBox->IsShown(); }
bool FormPanelHost::PanelsButtonPressed() { return form_.ToolbarItemChecked("Toolbar4:Panels"); }
double FormPanelHost::TwipsPerPixelY() { return winui::TwipsPerPixelY(); }
std::int32_t FormPanelHost::TextRowHeightTwips() { return form_.GridState.textRowHeightTwips; }
int FormPanelHost::TextHeightPixels() { return form_.GridState.textHeightPixels; }

std::int32_t FormPanelHost::BrowserHeight(std::int16_t c) {
    wxWindow* w = BrowserWindow(c);
    // A missing browser gives 0 and not an error, so callers can measure without checking first.
    return w ? static_cast<std::int32_t>(TwY(w->GetSize().y)) : 0;
}

void FormPanelHost::ShowStatusProgress() { form_.PanelBar4(*form_.StatusBar1, 2); }
void FormPanelHost::RefreshMainWindow() { form_.Refresh(); }

// ---- the form ----

void FormPanelHost::ResizeWebBrowser(std::int16_t panel) { form_.ResizeWebBrowser(panel); }
bool FormPanelHost::IsMinimized() { return form_.IsIconized(); }
bool FormPanelHost::IsActiveWindow() { return form_.IsActive(); }
// The window object can outlive its closing for a while in wxWidgets, so one already marked for
// deletion counts as not loaded.
bool FormPanelHost::IsLoaded() { return !form_.IsBeingDeleted(); }
void FormPanelHost::ClearContextTargets() {
    // Without a hook there is nothing to clear and the call has no effect.
    if (ClearContextTargetsHook) ClearContextTargetsHook();
}
void FormPanelHost::MessageBox(const std::string& text) { winui::MsgBox(text, winui::vbOKOnly, "Tabrelle"); }
// Runs waiting events before it returns, so handlers may load or unload panels meanwhile; look
// elements up again afterwards.
void FormPanelHost::DoEvents() { winui::DoEvents(); }
// The function is queued on the form and runs in a later turn of the event loop, so what it
// captures must still be alive then.
void FormPanelHost::CallAfter(std::function<void()> fn) { form_.CallAfter(std::move(fn)); }

}  // namespace tabrelle
