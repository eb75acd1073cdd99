/*
 * Fills a virtual list with the bar's hot keys and lets the user edit or delete an entry from a
 * pop-up menu. One window exists at a time: it loads on first request and destroys itself in
 * Unload. Values come from the host through enumList; a change goes to the registry first, then
 * the host reloads, then enumList reads it back. Menu, key and right-click events are queued and
 * check unloaded_ before acting, as the window may have closed meanwhile. Rows count from 1 in the
 * window's methods but from 0 in the toolkit's list.
 */
#include "app/features/hotkeys/frmDisplayHotKeys.h"

#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "app/features/hotkeys/form_support.h"
#include "app/features/hotkeys/hotkey_host.h"
#include "app/features/hotkeys/hotkey_store.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/prompter.h"
#include "platform/sound/sound.h"
#include "platform/winui/twips.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::hotkeys {
namespace {

// The loaded window or null. Instance sets it and Unload clears it; the window frees itself
// through Destroy, so nothing else may delete it.
frmDisplayHotKeys* instance = nullptr;
std::optional<ListMetrics> fixedMetrics;

// Form_Load and Unload must use the same prefix, or the saved position would not be found again.
constexpr const char* kPrefix = "DHK-APP";
constexpr const char* kColumnHeads[4] = {"FKey", "Ctrl/Alt", "Caption", "URL"};
// First widths (pixels) of the FKey, Ctrl/Alt and Caption columns, sized for their texts.
constexpr int kFirstWidths[3] = {48, 100, 160};
constexpr int kButtonWidth = 80, kButtonHeight = 26;

// Numbered above wxID_HIGHEST to keep clear of the toolkit's own command ids.
enum MenuId { kEditURL = wxID_HIGHEST + 401, kEditCaption, kDelete };

// The toolkit answers -1 for a measure the platform doesn't know; that and zero give way to the
// fallback.
int Metric(wxSystemMetric which, const wxWindow* w, int fallback) {
    const int v = wxSystemSettings::GetMetric(which, w);
    return v > 0 ? v : fallback;
}

}  // namespace

// With wxLC_VIRTUAL the control stores no texts: it asks OnGetItemText and OnGetItemAttr for each
// row as it draws.
HotKeyListView::HotKeyListView(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, wxID_ANY, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL) {
    bold_.SetFont(GetFont().Bold());
}

// The rows are replaced before the count is set, so a text request for a counted item finds its
// row. Refresh is needed because a new set of equal length would not by itself make the control
// redraw.
void HotKeyListView::SetRows(std::vector<ListRow> rows) {
    rows_ = std::move(rows);
    SetItemCount(static_cast<long>(rows_.size()));
    Refresh();
}

bool HotKeyListView::IsBoldRow(long item) const {
    return item >= 0 && item < static_cast<long>(rows_.size()) && rows_[item].bold;
}

// The item counts from 0; an item outside the rows or an unknown column gives an empty text
// instead of reading past the vector.
wxString HotKeyListView::OnGetItemText(long item, long column) const {
    if (item < 0 || item >= static_cast<long>(rows_.size())) return {};
    const ListRow& r = rows_[item];
    switch (column) {
        case 0: return wxString::FromUTF8(r.fkey);
        case 1: return wxString::FromUTF8(r.ctrlAlt);
        case 2: return wxString::FromUTF8(r.caption);
        case 3: return wxString::FromUTF8(r.url);
        default: return {};
    }
}

// The control does not take ownership of the attribute, so one shared member serves every bold
// row; null means the default look.
wxItemAttr* HotKeyListView::OnGetItemAttr(long item) const { return IsBoldRow(item) ? &bold_ : nullptr; }

ListMetrics CurrentListMetrics() {
    if (fixedMetrics) return *fixedMetrics;
    ListMetrics m;
    m.captionPx = Metric(wxSYS_CAPTION_Y, nullptr, 18);
    m.frameXPx = Metric(wxSYS_FRAMESIZE_X, nullptr, 4);
    m.frameYPx = Metric(wxSYS_FRAMESIZE_Y, nullptr, 4);
    m.vScrollPx = Metric(wxSYS_VSCROLL_X, nullptr, 16);
    return m;
}

// An empty optional brings the system's measures back.
void SetListMetricsForTests(std::optional<ListMetrics> metrics) { fixedMetrics = metrics; }

// The pointer is set before Form_Load, so Loaded already finds the window while it loads. The
// reference is good until Unload, after which the next call builds a new window.
frmDisplayHotKeys& frmDisplayHotKeys::Instance() {
    if (!instance) {
        instance = new frmDisplayHotKeys();
        instance->Form_Load();
    }
    return *instance;
}

frmDisplayHotKeys* frmDisplayHotKeys::Loaded() { return instance; }

void frmDisplayHotKeys::UnloadIfLoaded() {
    if (instance) instance->Unload();
}

// Looks up the keys, not the visible heads: "Ctrl" gives 1 although that column is headed
// "Ctrl/Alt". An unknown key gives -1.
int frmDisplayHotKeys::ColumnIndex(const std::string& key) {
    for (int i = 0; i < 4; ++i)
        if (key == kColumnKeys[i]) return i;
    return -1;
}

frmDisplayHotKeys::frmDisplayHotKeys()
    : wxDialog(nullptr, wxID_ANY, "Hotkeys", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX) {
    lbInstructions = new wxStaticText(this, wxID_ANY, "Right-Click on item to Edit or Delete URL", wxPoint(0, 4));
    const int listTop = lbInstructions->GetPosition().y + lbInstructions->GetSize().y + 4;
    ListView1 = new HotKeyListView(this, wxPoint(0, listTop), wxSize(640, 300));
    for (int i = 0; i < 4; ++i)
        ListView1->InsertColumn(i, kColumnHeads[i], wxLIST_FORMAT_LEFT, i < 3 ? kFirstWidths[i] : 300);
    cbHelp.Create(this, "Help", wxRect(0, 0, kButtonWidth, kButtonHeight), false);
    cbClose.Create(this, "Close", wxRect(0, 0, kButtonWidth, kButtonHeight), true);

    hkmuEditURL = hkmuMenu.Append(kEditURL, "Edit HotKey URL");
    hkmuEditCaption = hkmuMenu.Append(kEditCaption, "Edit HotKey Caption");
    hkmuMenu.AppendSeparator();
    hkmuDelete = hkmuMenu.Append(kDelete, "Delete");
    // Menu commands and the menu itself run after the toolkit's event is over.
    auto later = [this](void (frmDisplayHotKeys::*fn)()) {
        return [this, fn](wxCommandEvent&) {
            // The method pointer is copied into both lambdas because the outer one outlives the
            // constructor, and the queued one runs later still.
            CallAfter([this, fn] {
                if (!unloaded_) (this->*fn)();
            });
        };
    };
    hkmuMenu.Bind(wxEVT_MENU, later(&frmDisplayHotKeys::hkmuEditURL_Click), kEditURL);
    hkmuMenu.Bind(wxEVT_MENU, later(&frmDisplayHotKeys::hkmuEditCaption_Click), kEditCaption);
    hkmuMenu.Bind(wxEVT_MENU, later(&frmDisplayHotKeys::hkmuDelete_Click), kDelete);

    ListView1->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& e) {
        // As on other desktops' lists, the row under the pointer is selected first.
        if (e.GetIndex() >= 0) SelectRow(static_cast<int>(e.GetIndex()) + 1);
        CallAfter([this] {
            if (!unloaded_) ListView1_MouseUp(2);
        });
    });
    cbHelp.OnClick = [this] {
        if (!unloaded_) cbHelp_Click();
    };
    cbClose.OnClick = [this] {
        if (!unloaded_) cbClose_Click();
    };
    // The hook sees a key before the focused child does, so F1 and Esc work while the list has the
    // focus.
    Bind(wxEVT_CHAR_HOOK, &frmDisplayHotKeys::OnCharHook, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Form_Resize();
        e.Skip();
    });
    // The event is not skipped, so the toolkit's own close handling doesn't run and Unload alone
    // ends the window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Unload(); });
    // Sizing can call Form_Resize through the handler above, so the controls must exist by now.
    SetClientSize(660, 380);
    CentreOnScreen();
}

// The three steps share one trap: if restoring the position fails, the window is neither made
// topmost nor filled. The layout runs outside it and so happens in either case.
void frmDisplayHotKeys::Form_Load() {
    Trapped("DisplayHotKeys Form_Load Module Error.", [&] {
        RestoreFormPosition(this, kPrefix);
        winui::SetTopMost(this, true);
        enumList();
    });
    Form_Resize();
}

// The flag is set first, so a second call returns at once and queued handlers stand down. A
// failure to save the position is swallowed so that the window still closes. The instance pointer
// is cleared before Destroy, which deletes a top-level window later rather than inside the running
// handler.
void frmDisplayHotKeys::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    try {
        SaveFormPosition(this, kPrefix);
    } catch (...) {
    }
    if (instance == this) instance = nullptr;
    Hide();
    Destroy();
}

void frmDisplayHotKeys::enumList() {
    Trapped("DisplayHotKeys enumList Module Error.", [&] {
        IHotKeyHost& host = HotKeyHost();
        // Emptied before the host is asked, so an error while reading leaves an empty list rather
        // than outdated rows.
        ListView1->SetRows({});
        std::vector<ListRow> rows;
        for (int i = 1; i <= kListRows; ++i)
            rows.push_back(MakeListRow(
                i, [&](int type, int n) { return host.ButtonCaption(type, n); },
                [&](int type, int n) { return host.ButtonURL(type, n); }));
        ListView1->SetRows(std::move(rows));
    });
}

// Turns the toolkit's item into a row: item 23 is row 24, and -1 for no selection becomes 0.
int frmDisplayHotKeys::SelectedRow() const {
    const long item = ListView1->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return item < 0 ? 0 : static_cast<int>(item) + 1;
}

// A row outside the list is ignored and the selection stays as it was.
void frmDisplayHotKeys::SelectRow(int row) {
    if (row < 1 || row > ListView1->GetItemCount()) return;
    ListView1->SetItemState(row - 1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// An unknown key or a row outside the list gives an empty string, which callers cannot tell from
// an empty cell.
std::string frmDisplayHotKeys::Cell(int row, const std::string& key) const {
    const int column = ColumnIndex(key);
    const auto& rows = ListView1->Rows();
    if (row < 1 || row > static_cast<int>(rows.size()) || column < 0) return {};
    const ListRow& r = rows[static_cast<size_t>(row - 1)];
    return column == 0 ? r.fkey : column == 1 ? r.ctrlAlt : column == 2 ? r.caption : r.url;
}

void frmDisplayHotKeys::Form_Resize() {
    // Errors (a minimised window, sizes below zero) leave the layout as it is.
    try {
        if (!ListView1 || IsIconized()) return;
        const ListMetrics m = CurrentListMetrics();
        const int pxX = winui::TwipsPerPixelX(), pxY = winui::TwipsPerPixelY();
        const wxSize client = GetClientSize();
        ListLayoutInput in;
        // The layout works in twips and on the outer size, so frame and caption are added to the
        // client area. With a 660 by 380 client, 4 pixel frames, an 18 pixel caption and 15 twips
        // per pixel, the width is (660 + 8) * 15 = 10020 and the height (380 + 18 + 8) * 15 =
        // 6090.
        in.formWidth = static_cast<double>(client.x + 2 * m.frameXPx) * pxX;
        in.formHeight = static_cast<double>(client.y + m.captionPx + 2 * m.frameYPx) * pxY;
        in.closeWidth = static_cast<double>(cbClose.GetSize().x) * pxX;
        in.closeHeight = static_cast<double>(cbClose.GetSize().y) * pxY;
        in.helpWidth = static_cast<double>(cbHelp.GetSize().x) * pxX;
        in.listTop = static_cast<double>(ListView1->GetPosition().y) * pxY;
        in.instructionsHeight = static_cast<double>(lbInstructions->GetSize().y) * pxY;
        in.fkeyColumn = static_cast<double>(ListView1->GetColumnWidth(0)) * pxX;
        in.ctrlAltColumn = static_cast<double>(ListView1->GetColumnWidth(1)) * pxX;
        in.captionColumn = static_cast<double>(ListView1->GetColumnWidth(2)) * pxX;
        in.twipsPerPixelX = pxX;
        in.twipsPerPixelY = pxY;
        in.metrics = m;
        const ListLayout out = LayOutList(in);
        auto x = [](double t) { return static_cast<int>(winui::TwipsToPixelsX(t)); };
        auto y = [](double t) { return static_cast<int>(winui::TwipsToPixelsY(t)); };
        // A window too small for the list keeps the list's former size, while the buttons and the
        // label still move.
        if (out.listWidth > 0 && out.listHeight > 0)
            ListView1->SetSize(x(out.listLeft), ListView1->GetPosition().y, x(out.listWidth), y(out.listHeight));
        lbInstructions->Move(x(out.instructionsLeft), lbInstructions->GetPosition().y);
        cbClose.Move(x(out.closeLeft), y(out.closeTop));
        cbHelp.Move(x(out.helpLeft), y(out.helpTop));
        if (out.urlColumn > 0) ListView1->SetColumnWidth(3, x(out.urlColumn));
    } catch (...) {
    }
}

void frmDisplayHotKeys::OnCharHook(wxKeyEvent& e) {
    const KeyPress press = KeyPressOf(e);
    // F1 without a modifier stops here and Esc is the Close button's; both
    // are carried out after the toolkit has finished with the key.
    if (press.shift == 0 && press.code == kKeyCodeF1) {
        CallAfter([this, press] {
            if (unloaded_) return;
            // Form_KeyDown takes references and may change them, but the captured press is const,
            // so it gets copies whose final values are dropped.
            int code = press.code, shift = press.shift;
            Form_KeyDown(code, shift);
        });
        return;
    }
    if (press.shift == 0 && press.code == kKeyEscape) {
        CallAfter([this] {
            // The button is offered the Esc first; the window closes here when TakeEscape returns
            // false.
            if (!unloaded_ && !cbClose.TakeEscape()) cbClose_Click();
        });
        return;
    }
    e.Skip();
}

// A handled F1 is reported back by setting KeyCode to 0; any other key or a modifier leaves both
// arguments alone.
void frmDisplayHotKeys::Form_KeyDown(int& KeyCode, int& Shift) {
    Trapped("DisplayHotKeys Form_KeyDown Module Error.", [&] {
        if (Shift == 0 && KeyCode == kKeyCodeF1) {
            cbHelp_Click();
            KeyCode = 0;
        }
    });
}

// Button 2 is the right one. PopupMenu returns after the menu has closed, and the chosen command
// follows from the queue.
void frmDisplayHotKeys::ListView1_MouseUp(int button) {
    try {
        if (button == 2 && SelectedRow() >= 1) PopupMenu(&hkmuMenu);
    } catch (...) {
    }
}

void frmDisplayHotKeys::hkmuDelete_Click() {
    Trapped("DisplayHotKeys hkmuDelete_Click Module Error.", [&] {
        const int i = SelectedRow();
        // With no row selected the error goes to the surrounding trap, which reports it and ends
        // the command.
        if (i < 1) throw VbError(91, "Tabrelle", "Object variable or With block variable not set");
        // The window gives up its topmost place while a message box is open, so that it cannot
        // cover the box, and takes it back before the answer is acted on.
        winui::SetTopMost(this, false);
        if (Cell(i, "Caption").empty()) {
            MsgBox("The Selected HotKey Value is already empty!", vbInformation, "Cannot Delete Empty Value!");
            winui::SetTopMost(this, true);
            return;
        }
        const int n = RowKeyNumber(i);
        const std::string kind = KindName(RowIsAlt(i));
        const int answer = MsgBox("Are you SURE you wish to delete the HotKey <" + kind + "><F" + std::to_string(n) +
                                      ">",
                                  vbYesNo, "Are You Sure?");
        winui::SetTopMost(this, true);
        if (answer != vbYes) return;
        DeleteRegValue(HKEY_CURRENT_USER, "Software\\Corvalen\\Tabrelle\\URLHotkeys\\" + kind, URLValueName(n));
        // The list is filled from the host, so the host must reload before enumList, or the
        // deleted address would appear again.
        HotKeyHost().EnumHotKeyArray();
        enumList();
    });
}

void frmDisplayHotKeys::hkmuEditCaption_Click() { EditValue(false); }
void frmDisplayHotKeys::hkmuEditURL_Click() { EditValue(true); }

// Both edit commands run through here; url picks the label, the column, the host's getter and the
// write function together, so a change to one choice must keep the others in step.
void frmDisplayHotKeys::EditValue(bool url) {
    const std::string label = url ? "DisplayHotKeys hkmuEditURL_Click Module Error."
                                  : "DisplayHotKeys hkmuEditCaption_Click Module Error.";
    Trapped(label, [&] {
        const int i = SelectedRow();
        if (i < 1) throw VbError(91, "Tabrelle", "Object variable or With block variable not set");
        // This row cannot be edited, and the command ends without a message.
        if (i == kSystemRow) return;
        const int n = RowKeyNumber(i);
        const bool isAlt = RowIsAlt(i);
        const std::string column = url ? "URL" : "Caption";
        std::string answer;
        winui::SetTopMost(this, false);
        if (!InputBox((url ? "HotKey URL for " : "HotKey Caption for ") + Cell(i, "Ctrl"), "Edit HotKey Value",
                      Cell(i, column), answer))
            answer.clear();
        winui::SetTopMost(this, true);
        if (answer.empty()) return;

        IHotKeyHost& host = HotKeyHost();
        // Compares the answer with what the bar holds now, addresses with addresses or captions
        // with captions. A match names the combination that has it and stops before anything is
        // written.
        const auto taken = FindOnBar(answer, [&](int type, int j) {
            return url ? host.ButtonURL(type, j) : host.ButtonCaption(type, j);
        });
        if (taken) {
            sound::Beep(1000, 100);
            winui::SetTopMost(this, false);
            MsgBox((url ? "That URL is already associated with " : "That Caption is already associated with ") +
                       CombinationText(taken->isAlt, taken->n),
                   vbExclamation, "Error!");
            winui::SetTopMost(this, true);
            return;
        }
        const bool written = url ? WriteHotKeyURL(isAlt, n, answer) : WriteHotKeyCaption(isAlt, n, answer);
        // Host and list reload after a successful write; after a failed one they keep their
        // contents and the user gets the message.
        if (written) {
            host.EnumHotKeyArray();
            enumList();
        } else {
            popUpMsgBox(url ? "Error Updating URL HotKey String in Registry."
                            : "Error Updating HotKey Caption String in Registry.",
                        true);
        }
    });
}

void frmDisplayHotKeys::cbHelp_Click() {
    Trapped("DisplayHotKeys cbHelp_Click Module Error.", [&] { OpenHelpTopic(this, kListHelpTopic); });
}

void frmDisplayHotKeys::cbClose_Click() {
    Trapped("DisplayHotKeys cbClose_Click Module Error.", [&] { Unload(); });
}

}  // namespace tabrelle::hotkeys
