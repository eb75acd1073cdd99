/*
 * Shows the browser history in a window with a host list on the left and the chosen host's URLs on
 * the right, and opens a URL in the current or a new panel. LoadSpecialFolders creates the single
 * window and runs Form_Load, which finds the history folder and lets cSpecialFolders fill the
 * lists by calling back into this window. Each row stores an index into Hosts or urlRows_, so
 * sorting moves rows without losing their data. The counter busy_ both tracks the busy pointer and
 * mutes selection events the program causes itself. Closing saves the position, clears the
 * instance and destroys the window.
 */
#include "app/features/history/frmSpecialFolders.h"

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

#include "app/features/host/feature_host.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/utilities.h"
#include "platform/shell/help.h"
#include "platform/shell/specialfolders.h"
#include "platform/winui/keystate.h"
#include "platform/winui/twips.h"
#include "platform/winui/window.h"

namespace tabrelle {
namespace {

constexpr const char* kPositionPrefix = "SF-APP";
constexpr const char* kHelpTopic = "Tabrelle.chm::/using_history.htm>main";
constexpr const char* kHostTip = "Click to view URLs visited.";

// Returns a reference, so callers can assign the window as well as read it. The close handler and
// the destructor reset it to null.
frmSpecialFolders*& Instance() {
    static frmSpecialFolders* window = nullptr;
    return window;
}

// wxWidgets returns -1 for a metric the platform does not know; zero and below take the fallback,
// so the layout arithmetic gets a usable size.
double MetricOr(wxSystemMetric which, wxWindow* win, double fallback) {
    const int v = wxSystemSettings::GetMetric(which, win);
    return v > 0 ? v : fallback;
}

wxRect Pixels(const TwipRect& r) {
    return wxRect(winui::TwipsToPixelsX(r.Left), winui::TwipsToPixelsY(r.Top), winui::TwipsToPixelsX(r.Width),
                  winui::TwipsToPixelsY(r.Height));
}

wxString Text(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

int CompareText(const std::string& a, const std::string& b) { return Text(a).CmpNoCase(Text(b)); }

// Compares with < alone. Subtracting would go wrong for unsigned counts: 2 - 5 wraps to a huge
// number, while this gives -1.
template <class T>
int CompareValue(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// What a comparison callback needs, passed as an address in its integer argument. Each sort sets
// only the pointer for its own list; the other stays null.
struct SortContext {
    const std::vector<HistoryHost>* hosts = nullptr;
    const std::vector<HistoryEntry>* urls = nullptr;
    SortState state;
};

// Rows compare by what their column means: counts and dates by value.
int wxCALLBACK CompareHostRows(wxIntPtr a, wxIntPtr b, wxIntPtr data) {
    const auto& ctx = *reinterpret_cast<const SortContext*>(data);
    // The arguments are the item data of the two rows, not their positions; AddHostRow stored the
    // index in Hosts there.
    const HistoryHost& x = (*ctx.hosts)[static_cast<std::size_t>(a)];
    const HistoryHost& y = (*ctx.hosts)[static_cast<std::size_t>(b)];
    int r = 0;
    switch (ctx.state.column) {
        case 0: r = CompareText(GetDomainLabel(x.HostName), GetDomainLabel(y.HostName)); break;
        case 1: r = CompareText(x.HostName, y.HostName); break;
        default: r = CompareValue(x.Entries.size(), y.Entries.size()); break;
    }
    // Descending order flips the sign, so equal rows still compare as 0.
    return ctx.state.ascending ? r : -r;
}

// Same scheme as for the hosts, but the item data index into urlRows_, the copies that belong to
// the rows now in the list.
int wxCALLBACK CompareUrlRows(wxIntPtr a, wxIntPtr b, wxIntPtr data) {
    const auto& ctx = *reinterpret_cast<const SortContext*>(data);
    const HistoryEntry& x = (*ctx.urls)[static_cast<std::size_t>(a)];
    const HistoryEntry& y = (*ctx.urls)[static_cast<std::size_t>(b)];
    int r = 0;
    switch (ctx.state.column) {
        case 0: r = CompareText(x.Title, y.Title); break;
        case 1: r = CompareValue(x.LastVisit, y.LastVisit); break;
        case 2: r = CompareValue(x.Visits, y.Visits); break;
        default: r = CompareText(x.URL, y.URL); break;
    }
    return ctx.state.ascending ? r : -r;
}

}  // namespace

// Builds the controls from the design layout and wires their events; it reads no history. The
// columns and the data come with Form_Load, so handlers that fire earlier must cope with empty
// lists and no folders_.
frmSpecialFolders::frmSpecialFolders()
    : wxFrame(nullptr, wxID_ANY, "Browser History URL Selection", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW | wxTAB_TRAVERSAL) {
    SetName("frmSpecialFolders");
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    metrics_.captionPx = MetricOr(wxSYS_CAPTION_Y, this, 18);
    metrics_.frameXPx = MetricOr(wxSYS_FRAMESIZE_X, this, 4);
    metrics_.frameYPx = MetricOr(wxSYS_FRAMESIZE_Y, this, 4);
    metrics_.twipsX = winui::TwipsPerPixelX();
    metrics_.twipsY = winui::TwipsPerPixelY();

    auto label = [this](const char* text, const TwipRect& r) {
        const wxRect p = Pixels(r);
        return new wxStaticText(this, wxID_ANY, text, p.GetPosition(), p.GetSize(), wxST_NO_AUTORESIZE);
    };
    lbLeft = label("Click to Select Domain", layout_.lbLeft);
    lbRight = label("Double-Click to Load URL", layout_.lbRight);
    lbURL = label("", layout_.lbURL);
    lbInstruct2 = label("Hold <Shift> Key down while Double-Clicking to open URL in New Panel.", layout_.lbInstruct2);
    const wxRect box = Pixels(layout_.cbLeaveOpen);
    cbLeaveOpen = new wxCheckBox(this, wxID_ANY, "Close Dialog Box on Loading URL", box.GetPosition(), box.GetSize());
    cbLeaveOpen->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { cbLeaveOpen_Click(); });

    auto list = [this](const TwipRect& r, const char* name) {
        const wxRect p = Pixels(r);
        auto* l = new wxListCtrl(this, wxID_ANY, p.GetPosition(), p.GetSize(),
                                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
        l->SetName(name);
        return l;
    };
    lvLeftBox = list(layout_.lvLeftBox, "lvLeftBox");
    lvRightBox = list(layout_.lvRightBox, "lvRightBox");

    const wxRect help = Pixels(layout_.cbHelp), close = Pixels(layout_.cbClose);
    cbHelp.Create(this, "Help", help.x, help.y, help.width, help.height);
    cbClose.Create(this, "Close", close.x, close.y, close.width, close.height);
    cbHelp.OnClick = [this] { cbHelp_Click(); };
    cbClose.OnClick = [this] { cbClose_Click(); };

    rbMenu = new wxMenu;
    rbLoadURL = rbMenu->Append(wxID_ANY, "Load this Item")->GetId();
    rbLoadURLinNewWindow = rbMenu->Append(wxID_ANY, "Load this Item in New Web Panel")->GetId();
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { rbLoadURL_Click(); }, rbLoadURL);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { rbLoadURLinNewWindow_Click(); }, rbLoadURLinNewWindow);

    lvLeftBox->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        // Selections made by the program also raise this event. While busy_ is above zero they are
        // ignored, so the URL list is not filled a second time.
        if (busy_ == 0) lvLeftBox_Click();
        e.Skip();
    });
    lvLeftBox->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { lvLeftBox_ColumnClick(e.GetColumn()); });
    lvLeftBox->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        int flags = 0;
        const long row = lvLeftBox->HitTest(e.GetPosition(), flags);
        if (row >= 0) {
            // The tip is set or removed only when the state changes, not on every mouse movement.
            if (lvLeftBox->GetToolTipText() != kHostTip) lvLeftBox->SetToolTip(kHostTip);
        } else if (lvLeftBox->GetToolTip()) {
            lvLeftBox->UnsetToolTip();
        }
        e.Skip();
    });
    lvRightBox->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { lvRightBox_ColumnClick(e.GetColumn()); });
    lvRightBox->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        lvRightBox_ItemClick(e.GetIndex());
        e.Skip();
    });
    lvRightBox->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { lvRightBox_DblClick(); });
    lvRightBox->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
        // The event carries screen coordinates, while the handler expects them relative to the
        // list. The 2 stands for the right button there.
        const wxPoint at = lvRightBox->ScreenToClient(e.GetPosition());
        lvRightBox_MouseUp(2, at.x, at.y);
    });

    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Form_Resize();
        e.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // Keys the window does not use are skipped onward, so typing and list navigation keep
        // working.
        if (!Form_KeyDown(e.GetKeyCode(), e.ShiftDown(), e.ControlDown(), e.AltDown())) e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        Form_Unload();
        // Cleared before Destroy, so a LoadSpecialFolders call that follows builds a new window
        // instead of raising one that is going away.
        if (Instance() == this) Instance() = nullptr;
        Destroy();
    });
    // Done last, so that a size event it causes finds the controls created and the handler bound.
    SetClientSize(winui::TwipsToPixelsX(kSFDesignWidth), winui::TwipsToPixelsY(kSFDesignHeight));
}

frmSpecialFolders::~frmSpecialFolders() {
    if (Instance() == this) Instance() = nullptr;
    while (busy_ > 0) BusyPointer(false);
    // The popup menu is not attached to a menu bar, so no other object deletes it.
    delete rbMenu;
}

// Meant to be called from inside a catch block, since it takes the error from CurrentError and
// receives only the handler's name.
void frmSpecialFolders::Report(const std::string& handler) {
    const TrappedError e = CurrentError();
    popUpMsgBox("SpecialFolders: " + handler + " Module.\r\nError #: " + std::to_string(e.number) + "\r\n" +
                    e.description,
                true, false);
}

// ---- Load, layout, unload ----

void frmSpecialFolders::Form_Load() {
    // Progress number printed as the debug code if loading throws; 420, for example, points at the
    // look-up of the history folder.
    step_ = 0;
    try {
        step_ = 100;
        RestoreFormPosition(this, kPositionPrefix);
        step_ = 110;
        if (Settings.CloseHistoryOnLoad) {
            cbLeaveOpen->SetValue(true);
            // SetValue sends no event, so the handler is called by hand. The other branch does not
            // call it and therefore saves no settings.
            cbLeaveOpen_Click();
        } else {
            step_ = 130;
            winui::SetTopMost(this, true);
            cbLeaveOpen->SetValue(false);
        }
        step_ = 140;
        BusyPointer(true);
        const int leftWidth = lvLeftBox->GetClientSize().x, rightWidth = lvRightBox->GetClientSize().x;
        const char* hostColumns[] = {"Host", "Domain", "URLs"};
        // Shares of the list's client width that add up to 1: a width of 400 pixels gives 160, 160
        // and 80.
        const double hostShare[] = {0.4, 0.4, 0.2};
        for (int i = 0; i < 3; ++i)
            lvLeftBox->AppendColumn(hostColumns[i], wxLIST_FORMAT_LEFT, static_cast<int>(leftWidth * hostShare[i]));
        step_ = 150;
        const char* urlColumns[] = {"Title", "Last Visit", "Visits", "URL"};
        const double urlShare[] = {0.4, 0.2, 0.1, 0.3};
        for (int i = 0; i < 4; ++i)
            lvRightBox->AppendColumn(urlColumns[i], wxLIST_FORMAT_LEFT, static_cast<int>(rightWidth * urlShare[i]));
        step_ = 160;
        leftSort_ = {0, true};
        step_ = 200;
        step_ = 250;
        // Column 1 descending puts the latest visit on top. The state is kept when another host is
        // chosen.
        rightSort_ = {1, false};
        step_ = 300;
        SetTitle("Browser History URL Selection");
        Show();
        step_ = 400;
        winui::SetTopMost(this, true);
        step_ = 410;
        // Until this exists, SortLeft and lvLeftBox_Click return without doing anything.
        folders_ = std::make_unique<cSpecialFolders>();
        step_ = 420;
        // A path found earlier is used again; after a failed look-up the path is still empty, so
        // the next load tries once more.
        if (HistoryFolderPath.empty()) {
            const shell::SystemInfo info = shell::GetSystemInfo();
            // The version as the shortest text of its single-precision value.
            std::string version = info.version;
            // "5.10" becomes "5.1" and "5.00" becomes "5", the forms GetSpecialFolder compares
            // with. Text without a dot is left alone, or "10" would shrink to "1".
            if (version.find('.') != std::string::npos) {
                while (version.back() == '0') version.pop_back();
                if (version.back() == '.') version.pop_back();
            }
            HistoryFolderPath = folders_->GetSpecialFolder(shell::CSIDL_HISTORY, info.buildText(), version,
                                                            info.platformText());
        }
        step_ = 450;
        const bool read = folders_->enumDatFile(HistoryFolderPath, *this);
        // A refused index has already closed the window, and its close handler released the busy
        // pointer, so nothing more may be done here. After a read failure that was only reported,
        // closing_ is false and loading goes on with what the lists hold.
        if (!read && closing_) return;
        // The rows arrived in the order of the host's entries; this brings them into the order of
        // rightSort_.
        SortRight();
        step_ = 500;
        lvLeftBox->SetFocus();
        if (lvLeftBox->GetItemCount() > 0) {
            ++busy_;  // the selection below is not a user's click
            lvLeftBox->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            --busy_;
        }
        BusyPointer(false);
        step_ = 600;
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("SpecialFolders: Form_Load Module.\r\nDebug Code: " + std::to_string(step_) + "\r\nError #: " +
                        std::to_string(e.number) + "\r\n" + e.description,
                    true, false);
    }
}

// Lays the window out again from its client size, converted to outer twips as the layout works
// with those. Errors are swallowed, because a report box for each size event would flood the user.
void frmSpecialFolders::Form_Resize() {
    try {
        if (IsIconized()) return;
        const wxSize client = GetClientSize();
        const double width = SFOuterWidth(winui::PixelsToTwipsX(client.x), metrics_);
        const double height = SFOuterHeight(winui::PixelsToTwipsY(client.y), metrics_);
        // The new layout is worked out on a copy, so an exception in the middle leaves layout_ as
        // it was.
        SFControls next = layout_;
        const bool whole = LayoutSpecialFolders(next, width, height, metrics_);
        layout_ = next;
        ApplyLayout();
        if (!whole) return;
        // Size events can come before Form_Load has added the columns; the counts guard against
        // setting widths of columns that do not exist yet.
        if (lvLeftBox->GetColumnCount() == 3)
            for (int i = 0; i < 3; ++i)
                lvLeftBox->SetColumnWidth(i, winui::TwipsToPixelsX(layout_.leftColumns[i]));
        if (lvRightBox->GetColumnCount() == 4)
            for (int i = 0; i < 4; ++i)
                lvRightBox->SetColumnWidth(i, winui::TwipsToPixelsX(layout_.rightColumns[i]));
    } catch (...) {
    }
}

void frmSpecialFolders::ApplyLayout() {
    auto place = [](wxWindow* w, const TwipRect& r) {
        if (w) w->SetSize(Pixels(r));
    };
    place(lbLeft, layout_.lbLeft);
    place(lbRight, layout_.lbRight);
    place(cbLeaveOpen, layout_.cbLeaveOpen);
    place(lvLeftBox, layout_.lvLeftBox);
    place(lvRightBox, layout_.lvRightBox);
    place(lbURL, layout_.lbURL);
    place(lbInstruct2, layout_.lbInstruct2);
    place(cbHelp.Window(), layout_.cbHelp);
    place(cbClose.Window(), layout_.cbClose);
}

// The two steps have separate try blocks, so trouble with the pointer does not keep the position
// from being saved. The position of a minimized window is not stored.
void frmSpecialFolders::Form_Unload() {
    try {
        while (busy_ > 0) BusyPointer(false);
    } catch (...) {
    }
    try {
        if (!IsIconized()) SaveFormPosition(this, kPositionPrefix);
    } catch (...) {
    }
}

// ---- Buttons, box and keys ----

void frmSpecialFolders::OpenHelp(const std::string& handler) {
    try {
        // A helpOpener that is set replaces the real help call. A false result gets its own
        // message, while an exception is reported under the name of the calling handler.
        const bool opened = helpOpener ? helpOpener(this, kHelpTopic) : shell::HtmlHelpTopic(this, kHelpTopic);
        if (!opened) popUpMsgBox("Unable to load help file.", true, false);
    } catch (...) {
        Report(handler);
    }
}

void frmSpecialFolders::cbHelp_Click() { OpenHelp("cbHelp_Click"); }

// Only F1 without Shift, Control or Alt counts. The result tells the key hook whether the key was
// used up.
bool frmSpecialFolders::Form_KeyDown(int keyCode, bool shift, bool control, bool alt) {
    if (keyCode != WXK_F1 || shift || control || alt) return false;
    OpenHelp("Form_KeyDown");
    return true;
}

void frmSpecialFolders::cbClose_Click() {
    try {
        RefocusBrowser(false);
        Close();
    } catch (...) {
    }
}

// A checked box means that the window closes after a URL is loaded, in spite of the control's
// name. The choice is saved at once, not when the window closes.
void frmSpecialFolders::cbLeaveOpen_Click() {
    try {
        if (!cbLeaveOpen->GetValue()) {
            Settings.CloseHistoryOnLoad = false;
            winui::SetTopMost(this, true);
        } else {
            Settings.CloseHistoryOnLoad = true;
            Raise();
        }
        SaveSetupValues();
    } catch (...) {
        Report("cbLeaveOpen_Click");
    }
}

// ---- The lists ----

void frmSpecialFolders::ClearHosts() { lvLeftBox->DeleteAllItems(); }

void frmSpecialFolders::AddHostRow(const std::string& label, const std::string& hostName, std::size_t urls,
                                   std::int32_t hostNumber) {
    const long row = lvLeftBox->InsertItem(lvLeftBox->GetItemCount(), Text(label));
    if (row < 0) RaiseError(kErrInvalidCall);
    lvLeftBox->SetItem(row, 1, Text(hostName));
    lvLeftBox->SetItem(row, 2, std::to_string(urls));
    // The host number travels with the row through every sort; SelectFirstHost, lvLeftBox_Click
    // and the comparison read it back.
    lvLeftBox->SetItemData(row, hostNumber);
}

// Sorts first, so that "first" means the top row the user sees, and returns that row's host
// number. busy_ is raised around the selection because enumDatFile fills the URL list itself.
std::optional<std::int32_t> frmSpecialFolders::SelectFirstHost() {
    SortLeft();
    if (lvLeftBox->GetItemCount() == 0) return std::nullopt;
    ++busy_;
    lvLeftBox->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    --busy_;
    return static_cast<std::int32_t>(lvLeftBox->GetItemData(0));
}

// Rows and urlRows_ must be emptied together, as the row data are indexes into that vector.
void frmSpecialFolders::ClearUrls() {
    lvRightBox->DeleteAllItems();
    urlRows_.clear();
}

void frmSpecialFolders::AddUrlRow(const HistoryEntry& entry) {
    const long row = lvRightBox->InsertItem(lvRightBox->GetItemCount(), Text(entry.Title));
    if (row < 0) RaiseError(kErrInvalidCall);
    lvRightBox->SetItem(row, 1, Text(GeneralDateText(entry.LastVisit)));
    lvRightBox->SetItem(row, 2, std::to_string(entry.Visits));
    lvRightBox->SetItem(row, 3, Text(entry.URL));
    // The index is taken before the entry is appended: the first row gets 0, the next 1.
    lvRightBox->SetItemData(row, static_cast<long>(urlRows_.size()));
    urlRows_.push_back(entry);
}

// Calls may nest, and each true needs one false; a surplus false is ignored. Code that raises
// busy_ directly must also lower it directly, or a cursor would be ended that was never begun.
void frmSpecialFolders::BusyPointer(bool busy) {
    if (busy) {
        ++busy_;
        wxBeginBusyCursor();
    } else if (busy_ > 0) {
        --busy_;
        wxEndBusyCursor();
    }
}

void frmSpecialFolders::CloseWindow() {
    // Set before Close, whose handler runs at once, so Form_Load can tell a refused index from a
    // failed read when control returns to it.
    closing_ = true;
    Close();
}

void frmSpecialFolders::SortLeft() {
    if (!folders_) return;
    // A local context is enough, since SortItems finishes all its comparisons before it returns.
    SortContext ctx{&folders_->Hosts, nullptr, leftSort_};
    lvLeftBox->SortItems(CompareHostRows, reinterpret_cast<wxIntPtr>(&ctx));
}

void frmSpecialFolders::SortRight() {
    SortContext ctx{nullptr, &urlRows_, rightSort_};
    lvRightBox->SortItems(CompareUrlRows, reinterpret_cast<wxIntPtr>(&ctx));
}

void frmSpecialFolders::lvLeftBox_Click() {
    try {
        const long row = lvLeftBox->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (row < 0 || !folders_) return;
        // Holds back repainting while the rows are replaced and sorted, so the intermediate orders
        // are not drawn.
        lvRightBox->Freeze();
        folders_->enumURLDetailtoList(static_cast<std::int32_t>(lvLeftBox->GetItemData(row)), *this);
        SortRight();
        lvRightBox->Thaw();
    } catch (...) {
        // An exception may come before or after the freeze. Without this thaw the list would stop
        // repainting for good, and an unmatched one would be an error.
        if (lvRightBox->IsFrozen()) lvRightBox->Thaw();
        Report("lvLeftBox_Click");
    }
}

void frmSpecialFolders::lvLeftBox_ColumnClick(int column) {
    try {
        // The new state is kept as well as applied, so a later sort of the same list uses the
        // column and direction chosen last.
        leftSort_ = ClickColumn(leftSort_, column);
        SortLeft();
    } catch (...) {
        Report("lvLeftBox");
    }
}

void frmSpecialFolders::lvRightBox_ColumnClick(int column) {
    try {
        rightSort_ = ClickColumn(rightSort_, column);
        SortRight();
    } catch (...) {
        Report("lvRightBox_ColumnClick");
    }
}

void frmSpecialFolders::lvRightBox_ItemClick(long row) {
    try {
        // The event's row is checked against the present count, as the list may be refilled at
        // other times. Column 3 holds the URL.
        if (row < 0 || row >= lvRightBox->GetItemCount()) return;
        lbURL->SetLabel(" " + lvRightBox->GetItemText(row, 3));
    } catch (...) {
        Report("lvRightBox_ItemClick");
    }
}

void frmSpecialFolders::lvRightBox_MouseUp(int button, int x, int y) {
    try {
        if (button != 2) return;
        // The menu commands act on the selected row, so without a selection no menu is offered.
        if (lvRightBox->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) < 0) return;
        if (menuPopper)
            menuPopper(rbMenu);
        else
            PopupMenu(rbMenu, ScreenToClient(lvRightBox->ClientToScreen(wxPoint(x, y))));
    } catch (...) {
    }
}

// Reads the URL from the row's visible text, so it needs no index into urlRows_. An empty result
// covers both no selection and an entry without a URL.
std::string frmSpecialFolders::SelectedURL() const {
    const long row = lvRightBox->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return "";
    return lvRightBox->GetItemText(row, 3).utf8_string();
}

// Common path of double-click and both menu commands. Without a URL or a host nothing happens and
// the window stays open; otherwise AfterOpen decides whether it closes.
void frmSpecialFolders::OpenURL(bool newPanel) {
    const std::string url = SelectedURL();
    if (url.empty()) return;
    IFeatureHost* host = FeatureHost();
    if (!host) return;
    if (newPanel) {
        Flags.HotKeyNavigating = true;
        std::int16_t panel = 0;
        if (!host->AddWebBrowser(panel, url, "", false)) popUpMsgBox("Could Not Add New WebBrowser Panel", true, false);
    } else {
        std::int16_t panel = host->ActivePanel();
        host->NavigatePanel(panel, url, false, false, "");
    }
    AfterOpen();
}

void frmSpecialFolders::AfterOpen() {
    if (Settings.CloseHistoryOnLoad) Close();
}

// Bound to the list's activation event, which wxWidgets also sends for the Enter key. The high
// bit, 0x8000, is set while Shift is held down.
void frmSpecialFolders::lvRightBox_DblClick() {
    try {
        // Shift held opens a new panel, as the window's instructions say.
        OpenURL((winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000) != 0);
    } catch (...) {
        Report("lvRightBox_DblClick");
    }
}

void frmSpecialFolders::rbLoadURL_Click() {
    try {
        OpenURL(false);
    } catch (...) {
        Report("rbLoadURL");
    }
}

// Asks for a new panel whatever the state of the Shift key, unlike the double-click.
void frmSpecialFolders::rbLoadURLinNewWindow_Click() {
    try {
        OpenURL(true);
    } catch (...) {
        Report("rbLoadURLinNewWindow");
    }
}

// ---- The one window ----

frmSpecialFolders* SpecialFolders() { return Instance(); }

// A window that is already open is only shown and raised; its lists are not read again.
frmSpecialFolders* LoadSpecialFolders() {
    if (frmSpecialFolders* w = Instance()) {
        w->Show();
        w->Raise();
        return w;
    }
    auto* w = new frmSpecialFolders();
    // Registered before loading, so that a close during Form_Load finds this window and clears the
    // entry.
    Instance() = w;
    w->Form_Load();
    // Returns the entry and not w: it is null when a refused index closed the window during
    // loading, so callers must check the result.
    return Instance();
}

void UnloadSpecialFolders() {
    // Close runs the same handler as the user's close, so the position is saved here too.
    if (frmSpecialFolders* w = Instance()) w->Close(true);
}

}  // namespace tabrelle
