/*
 * Runs the window that shows the user's favorites as a tree, opens them by double-click or menu,
 * and moves them by drag and drop. The constructor wires a fill object that holds the node model,
 * a view that ties the model to the tree control, and a commands object for the menu. Form_Load
 * then restores the position and fills the tree. Nodes are passed around as indexes, with 0 for
 * none, and a refill can renumber them, so a drag also remembers source paths. One instance is
 * kept, and closing normally just hides it.
 */
#include "app/features/favorites/frmFavTView.h"

#include <cmath>

#include <wx/checkbox.h>
#include <wx/dragimag.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include "app/features/favorites/fav_pictures.h"
#include "app/features/favorites/fav_treeview.h"
#include "app/features/host/feature_host.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/utilities.h"
#include "platform/shell/help.h"
#include "platform/winui/keystate.h"
#include "platform/winui/pump.h"
#include "platform/winui/twips.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"


namespace tabrelle::favorites {
namespace {

// Prefix of the saved position values. Form_Load adds "T" and looks for "FV-APPT" to learn whether
// a position was ever saved.
constexpr const char* kPositionPrefix = "FV-APP";
constexpr const char* kInstruct = "Double-Click to Load URL, Right-Click for Options";
constexpr const char* kInstruct2 = "Hold <Shift> Key down while Double-Clicking to Open URL in New Panel.";
constexpr const char* kHelpTopic = "Tabrelle.chm::/using_favorites.htm>main";

// Returns a reference to the static pointer, so callers can set or clear it as well as read it. It
// is null while no window exists.
frmFavTView*& Instance() {
    static frmFavTView* window = nullptr;
    return window;
}

// A toolkit timer behind the fill's timer interface.
class WxTicker final : public Ticker {
public:
    // OnTick is looked up at each tick and not when the timer is made, so a handler may be
    // assigned later, as the frame's constructor does for timerDragExpand.
    explicit WxTicker(int interval) : interval_(interval) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (OnTick) OnTick();
        });
    }
    ~WxTicker() override { timer_.Stop(); }
    // Enabling a timer that already runs does not restart its interval. A caller that wants a
    // fresh countdown has to disable it first, as tvFav_DragOver does.
    void SetEnabled(bool on) override {
        if (on && !timer_.IsRunning())
            timer_.Start(interval_);
        else if (!on)
            timer_.Stop();
    }
    bool Enabled() const override { return timer_.IsRunning(); }
    // A running timer is restarted so that the new interval counts from now; a stopped one just
    // remembers it for the next start.
    void SetInterval(int ms) override {
        interval_ = ms;
        if (timer_.IsRunning()) timer_.Start(interval_);
    }
    int Interval() const override { return interval_; }

private:
    wxTimer timer_;
    int interval_;
};

// GetMetric returns -1 for a metric the platform does not supply, so zero and negative answers
// both give way to the fallback.
double MetricOr(wxSystemMetric which, wxWindow* win, double fallback) {
    const int v = wxSystemSettings::GetMetric(which, win);
    return v > 0 ? v : fallback;
}

bool OpenHelpTopic(wxWindow* owner, const std::string& topic) { return shell::HtmlHelpTopic(owner, topic); }

// Takes no exception argument because it asks CurrentError() for the details, so it has to be
// called from inside a catch block.
std::string HandlerError(const std::string& handler) {
    const TrappedError e = CurrentError();
    return "Favorites Tree View " + handler + " Module Error.\r\nError #: " + std::to_string(e.number) + "\r\n" +
           e.description;
}

}  // namespace

// Builds the controls and wires the handlers but loads no favorites; Form_Load does that. The
// order matters: the fill comes first, then the tree control, then the view that needs both, and
// last the commands and icon search that work on the fill.
frmFavTView::frmFavTView()
    : wxFrame(nullptr, wxID_ANY, "Favorites", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW | wxTAB_TRAVERSAL) {
    SetName("frmFavTView");
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    metrics_.captionPx = MetricOr(wxSYS_CAPTION_Y, this, 18);
    metrics_.frameXPx = MetricOr(wxSYS_FRAMESIZE_X, this, 4);
    metrics_.frameYPx = MetricOr(wxSYS_FRAMESIZE_Y, this, 4);
    metrics_.hScrollPx = MetricOr(wxSYS_HSCROLL_Y, this, 16);
    metrics_.twipsX = winui::TwipsPerPixelX();
    metrics_.twipsY = winui::TwipsPerPixelY();

    FillDependencies deps;
    deps.timers = [](int interval) { return std::make_unique<WxTicker>(interval); };
    deps.favoritesLocation = [] { return FavoritesFolderLocation(); };
    deps.report = [](const std::string& text) { popUpMsgBox(text, true, false); };
    deps.pump = [] { winui::DoEvents(); };
    deps.favIconsFolder = DefaultFavIconsFolder();
    fill_ = std::make_unique<FavoritesFill>(std::move(deps));
    // The design pictures go into the image list before the view is built from that list further
    // down.
    for (const std::string& key : DesignPictureKeys()) fill_->ImageList1.Add(key, DesignPicture(key));

    // The layout is kept in twips while the toolkit works in pixels, so each rectangle is
    // converted on its way to a control.
    auto px = [](const TwipRect& r) {
        return wxRect(winui::TwipsToPixelsX(r.Left), winui::TwipsToPixelsY(r.Top), winui::TwipsToPixelsX(r.Width),
                      winui::TwipsToPixelsY(r.Height));
    };
    // The control's own root is hidden, so the model's first node appears at the top level. Single
    // selection is required by SelectedNode, which asks for the one selected item.
    tvFav = new wxTreeCtrl(this, wxID_ANY, px(layout_.tvFav).GetPosition(), px(layout_.tvFav).GetSize(),
                           wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_LINES_AT_ROOT | wxTR_SINGLE);
    tvFav->SetName("tvFav");
    // The hints are wrapped by the layout; the toolkit keeps the sizes given.
    lbInstruct = new wxStaticText(this, wxID_ANY, kInstruct, px(layout_.lbInstruct).GetPosition(),
                                  px(layout_.lbInstruct).GetSize(), wxST_NO_AUTORESIZE);
    lbInstruct2 = new wxStaticText(this, wxID_ANY, kInstruct2, px(layout_.lbInstruct2).GetPosition(),
                                   px(layout_.lbInstruct2).GetSize(), wxST_NO_AUTORESIZE);
    lbLoading = new wxStaticText(this, wxID_ANY, "Analyzing and Loading Favorites...",
                                 px(layout_.lbLoading).GetPosition(), px(layout_.lbLoading).GetSize());
    lbLoading->SetForegroundColour(*wxRED);
    lbLoading->SetFont(lbLoading->GetFont().Bold());
    lbLoading->Hide();
    ckLeaveOpen = new wxCheckBox(this, wxID_ANY, "Close Dialog Box on Loading URL",
                                 px(layout_.ckLeaveOpen).GetPosition(), px(layout_.ckLeaveOpen).GetSize());
    ckLeaveOpen->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ckLeaveOpen_Click(); });
    const wxRect help = px(layout_.cbHelp), close = px(layout_.cbClose);
    cbHelp.Create(this, "Help", help.x, help.y, help.width, help.height);
    cbClose.Create(this, "Close", close.x, close.y, close.width, close.height);
    cbHelp.OnClick = [this] { cbHelp_Click(); };
    cbClose.OnClick = [this] { cbClose_Click(); };

    // The tree's context menu; its commands are bound by the tree's own handlers.
    favMenu = new wxMenu("Favorites Menu");
    // The toolkit picks an id for each entry. The ids are kept because they are needed twice: to
    // bind the commands below and to enable or grey the entries in tvFav_MouseUp.
    auto item = [this](const char* text) { return favMenu->Append(wxID_ANY, text)->GetId(); };
    favMnuDelete = item("Delete Item");
    favMnuRename = item("Rename Item");
    favMnuViewURL = item("View URL for Item");
    fmuNewFolder = item("Make New Folder");
    favMenu->AppendSeparator();
    fmuLoadURL = item("Load This Favorites Item");
    fmuLoadURLinNewWindow = item("Load This Favorites Item in a New Web Panel");
    fmuLoadSubURLs = item("Load All Items in this Favorites Sub-Folder in New Web Panels");
    favMenu->AppendSeparator();
    fmuRefresh = item("Refresh View");

    view_ = std::make_unique<FavTreeView>(tvFav, fill_->tvFav, fill_->ImageList1);
    ImageList1 = view_->Images();
    fill_->OnLoadingVisible = [this](bool visible) { lbLoading->Show(visible); };

    const ErrorReport report = [](const std::string& text) { popUpMsgBox(text, true, false); };
    // The commands hide this window through the callback, and HideAfterOpen itself checks whether
    // the user wants that.
    commands_ = std::make_unique<FavCommands>(*fill_, [this] { HideAfterOpen(); }, report);
    SiteIconSearch::Options icons;
    icons.favIconsFolder = DefaultFavIconsFolder();
    icons.report = report;
    icons_ = std::make_unique<SiteIconSearch>(*fill_, icons);
    fill_->timerDragExpand->OnTick = [this] { timerDragExpand_Timer(); };

    // The selected node is read when the command runs, not when the menu opens, and with nothing
    // selected the command is dropped. Refresh is bound separately because it needs no node.
    auto command = [this](int id, std::function<void(NodeIndex)> run) {
        Bind(
            wxEVT_MENU,
            [this, run](wxCommandEvent&) {
                const NodeIndex node = SelectedNode();
                if (node) run(node);
            },
            id);
    };
    command(fmuLoadURL, [this](NodeIndex n) { commands_->fmuLoadURL_Click(n); });
    command(fmuLoadURLinNewWindow, [this](NodeIndex n) { commands_->fmuLoadURLinNewWindow_Click(n); });
    command(fmuLoadSubURLs, [this](NodeIndex n) { commands_->fmuLoadSubURLs_Click(n); });
    command(favMnuDelete, [this](NodeIndex n) { commands_->favMnuDelete_Click(n); });
    command(favMnuRename, [this](NodeIndex n) { commands_->favMnuRename_Click(n); });
    command(favMnuViewURL, [this](NodeIndex n) { commands_->favMnuViewURL_Click(n); });
    command(fmuNewFolder, [this](NodeIndex n) { commands_->fmuNewFolder_Click(n); });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { commands_->fmuRefresh_Click(); }, fmuRefresh);

    // Expanding in the control, whether by the user or by the drag timer, arrives here, and
    // tvFav_Expand copies the new state and picture into the model.
    tvFav->Bind(wxEVT_TREE_ITEM_EXPANDED, [this](wxTreeEvent& e) {
        tvFav_Expand(view_->NodeOf(e.GetItem()));
        e.Skip();
    });
    tvFav->Bind(wxEVT_TREE_ITEM_COLLAPSED, [this](wxTreeEvent& e) {
        tvFav_Collapse(view_->NodeOf(e.GetItem()));
        e.Skip();
    });
    tvFav->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& e) {
        tvFav_DblClick();
        // A folder opens or closes as the tree does it.
        e.Skip();
    });
    // Buttons are coded as bits: 1 left, 2 right, 4 middle. The motion handler below builds its
    // mask from the same values.
    auto press = [this](int button) {
        return [this, button](wxMouseEvent& e) {
            tvFav_MouseDown(button, e.GetX(), e.GetY());
            // A right click leaves the selection as it is (the menu is for the selected node).
            if (button != 2) e.Skip();
        };
    };
    tvFav->Bind(wxEVT_LEFT_DOWN, press(1));
    tvFav->Bind(wxEVT_RIGHT_DOWN, press(2));
    tvFav->Bind(wxEVT_MIDDLE_DOWN, press(4));
    // While a drag holds the mouse, movement goes to tvFav_DragOver and is kept from the tree's
    // own handling. At other times it goes to tvFav_MouseMove, which may start a drag.
    tvFav->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        if (Dragging && capturing_) {
            tvFav_DragOver(e.GetX(), e.GetY());
            return;
        }
        // Buttons held together add up, so left and right give 3. tvFav_MouseMove wants exactly 1,
        // and such a combination starts no drag.
        int button = 0;
        if (e.LeftIsDown()) button |= 1;
        if (e.RightIsDown()) button |= 2;
        if (e.MiddleIsDown()) button |= 4;
        tvFav_MouseMove(button, e.GetX(), e.GetY());
        e.Skip();
    });
    // The mouse is released first, then the drop is sorted by place. With the mouse captured the
    // point may lie outside the tree, so it goes through screen coordinates to be tested against
    // the frame. A drop inside the tree can move an item, one elsewhere in the frame just ends the
    // drag, and one outside both calls neither handler.
    tvFav->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        if (!(Dragging && capturing_)) return e.Skip();
        EndDragCapture();
        const wxPoint at(e.GetX(), e.GetY());
        if (wxRect(tvFav->GetClientSize()).Contains(at)) {
            tvFav_DragDrop();
        } else if (wxRect(GetClientSize()).Contains(ScreenToClient(tvFav->ClientToScreen(at)))) {
            Form_DragDrop();
        }
    });
    tvFav->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
        tvFav_MouseUp(2, e.GetX(), e.GetY());
        e.Skip();
    });
    // The toolkit requires a window that captures the mouse to handle this event. The capture is
    // already gone, so the drag image is dropped without EndDrag, and clearing capturing_ lets
    // tvFav_MouseMove start another drag.
    tvFav->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        capturing_ = false;
        if (dragImage_) {
            dragImage_->Hide();
            dragImage_.reset();
        }
    });

    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Form_Resize();
        e.Skip();
    });
    // The hook sees keys before the focused child does. Keys that Form_KeyDown does not use are
    // skipped so that the tree still gets them.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (!Form_KeyDown(e.GetKeyCode(), e.ShiftDown(), e.ControlDown(), e.AltDown())) e.Skip();
    });
    // A close that can be refused is left to Form_Unload, which hides the window and returns false
    // unless the program is ending. A forced close skips that call. The instance pointer is
    // cleared before Destroy, since the toolkit may delete the frame later and LoadFavTView must
    // not hand out a dying window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto() && !Form_Unload()) {
            e.Veto();
            return;
        }
        if (Instance() == this) Instance() = nullptr;
        Destroy();
    });
    // Sizing comes last because the size event runs Form_Resize, which uses the labels, the check
    // box and the buttons.
    SetClientSize(winui::TwipsToPixelsX(kDesignClientWidth), winui::TwipsToPixelsY(kDesignClientHeight));
}

frmFavTView::~frmFavTView() {
    if (Instance() == this) Instance() = nullptr;
    EndDragCapture();
    // The search and the commands go before the fill they work on.
    icons_.reset();
    commands_.reset();
    // The view goes before the tree control it follows.
    view_.reset();
    // A popup menu that was never attached to a menu bar belongs to its creator, so it is deleted
    // by hand.
    delete favMenu;
}

void frmFavTView::ReportError(const std::string& handler) { popUpMsgBox(HandlerError(handler), true, false); }

void frmFavTView::fillTreeView() {
    try {
        fill_->fillTreeView();
    } catch (...) {
        ReportError("fillTreeView");
    }
}

// stepMarker_ names the last stage reached and is added to the error message: a failure while
// placing the window shows "A", one while setting the check box shows "B". Errors in the fill are
// caught by fillTreeView itself, so loading carries on after them.
void frmFavTView::Form_Load() {
    stepMarker_.clear();
    try {
        url_ = std::make_unique<CWinInet_URL>();
        fill_->StoppedChildLoad = false;
        fill_->FillState = kFillBusy;
        stepMarker_ = "A";
        const bool saved = !GetRegStr(kDefaultsKey, std::string(kPositionPrefix) + "T", HKEY_CURRENT_USER, true, "")
                                .empty();
        if (saved) {
            RestoreFormPosition(this, kPositionPrefix);
        } else {
            // Nothing saved yet: the design size, over the main window.
            SetClientSize(winui::TwipsToPixelsX(kDesignClientWidth), winui::TwipsToPixelsY(kDesignClientHeight));
            IFeatureHost* host = FeatureHost();
            wxTopLevelWindow* owner = host ? host->MainForm() : nullptr;
            centerFrom(this, owner ? kCenterOnOwner : kCenterOnScreen, owner);
        }
        stepMarker_ = "B";
        ckLeaveOpen->SetValue(Settings.CloseFavoritesOnLoad);
        stepMarker_ = "C";
        // The scroll bar height in twips, used as the depth of the scroll zone at the tree's
        // bottom edge. For example, 16 pixels at 15 twips each give 240.
        HScrollHeight = CLngValue(metrics_.hScrollPx * metrics_.twipsY);
        Dragging = false;
        fillTreeView();
        stepMarker_ = "D";
        if (IsShown()) Show();
        stepMarker_ = "E";
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("Favorites Form Load Module Error #: " + std::to_string(e.number) + "\r\n, " + e.description +
                        "\r\n" + stepMarker_,
                    true, false);
    }
}

// Turns the client size into an outer size in twips, measures the texts in the current fonts, and
// lets LayoutFavoritesToFit fill in the rectangles and the wrapped lines. The labels get their new
// text before ApplyLayout moves the controls.
void frmFavTView::Form_Resize() {
    const wxSize client = GetClientSize();
    const double width = OuterWidth(winui::PixelsToTwipsX(client.x), metrics_);
    const double height = OuterHeight(winui::PixelsToTwipsY(client.y), metrics_);
    // The captions as our fonts draw them.
    auto twipsX = [](int px) { return winui::PixelsToTwipsX(px); };
    auto twipsY = [](int px) { return winui::PixelsToTwipsY(px); };
    FavTexts texts;
    // Both hints are measured with the font of lbInstruct, so the two labels must keep the same
    // font for the wrapping to fit.
    texts.width = [this, twipsX](const std::string& text) {
        return twipsX(lbInstruct->GetTextExtent(wxString::FromUTF8(text)).x);
    };
    texts.lineHeight = twipsY(lbInstruct->GetTextExtent("W").y);
    texts.instruct = kInstruct;
    texts.instruct2 = kInstruct2;
    const wxSize loading = lbLoading->GetTextExtent(lbLoading->GetLabelText());
    texts.loadingWidth = twipsX(loading.x);
    texts.loadingHeight = twipsY(loading.y);
    const wxSize check = ckLeaveOpen->GetBestSize();
    texts.checkWidth = twipsX(check.x);
    texts.checkHeight = twipsY(check.y);
    FavLines lines;
    LayoutFavoritesToFit(layout_, width, height, metrics_, texts, lines);
    // The text is set only when it differs, which spares a redraw at each step of a resize. An
    // empty wrap result leaves the old text in place.
    auto show = [](wxStaticText* label, const std::vector<std::string>& wrapped) {
        const wxString text = wxString::FromUTF8(JoinLines(wrapped));
        if (!wrapped.empty() && label->GetLabelText() != text) label->SetLabelText(text);
    };
    show(lbInstruct, lines.lbInstruct);
    show(lbInstruct2, lines.lbInstruct2);
    ApplyLayout();
}

void frmFavTView::ApplyLayout() {
    auto place = [](wxWindow* w, const TwipRect& r) {
        if (w)
            w->SetSize(winui::TwipsToPixelsX(r.Left), winui::TwipsToPixelsY(r.Top), winui::TwipsToPixelsX(r.Width),
                       winui::TwipsToPixelsY(r.Height));
    };
    place(tvFav, layout_.tvFav);
    place(lbInstruct, layout_.lbInstruct);
    place(lbInstruct2, layout_.lbInstruct2);
    place(lbLoading, layout_.lbLoading);
    place(ckLeaveOpen, layout_.ckLeaveOpen);
    place(cbHelp.Window(), layout_.cbHelp);
    place(cbClose.Window(), layout_.cbClose);
}

// Does nothing when favorites are shown in the menu instead. Enable undoes the Disable done by
// cbClose_Click, and without it a reopened window would ignore input. The focus goes to the tree
// last so the keyboard works there at once.
void frmFavTView::ShowFromFavoritesCommand() {
    if (Settings.ViewFavoritesInMenu) return;
    Enable();
    Show();
    if (IsIconized()) Iconize(false);
    Raise();
    SetFocus();
    winui::SetTopMost(this, true);
    RestoreFormPosition(this, kPositionPrefix);
    tvFav->SetFocus();
}

// Unlike cbClose_Click, this neither saves the position nor disables the window.
void frmFavTView::HideAfterOpen() {
    if (!Settings.CloseFavoritesOnLoad) return;
    winui::SetTopMost(this, false);
    Hide();
}

// Hides the window and keeps it, so the filled tree is still there next time. Each step has its
// own try block, so that a failed save, for instance, cannot stop the window from hiding or the
// browser from getting the focus back.
void frmFavTView::cbClose_Click() {
    try {
        winui::SetTopMost(this, false);
    } catch (...) {
    }
    try {
        SaveFormPosition(this, kPositionPrefix);
    } catch (...) {
    }
    try {
        Hide();
        Disable();
    } catch (...) {
    }
    try {
        if (IFeatureHost* host = FeatureHost()) host->FocusActiveBrowser();
        RefocusBrowser(false);
    } catch (...) {
    }
}

void frmFavTView::cbHelp_Click() {
    try {
        // helpOpener, when set, replaces the normal help call. Either way a false result leads to
        // the message below.
        const bool opened = helpOpener ? helpOpener(this, kHelpTopic) : OpenHelpTopic(this, kHelpTopic);
        SetFocus();
        if (!opened) popUpMsgBox("Unable to load help file.", true, false);
    } catch (...) {
        ReportError("cbHelp_Click");
    }
}

// Despite the field's name, a checked box means the window closes when a URL is loaded. The choice
// is saved at once and is read by HideAfterOpen.
void frmFavTView::ckLeaveOpen_Click() {
    try {
        Settings.CloseFavoritesOnLoad = ckLeaveOpen->GetValue();
        SaveSetupValues();
    } catch (...) {
        ReportError("ckLeaveOpen_Click");
    }
}

// Reacts to F1 without modifiers. It returns true even if help could not be opened, so the key is
// not passed on after the user has seen the message.
bool frmFavTView::Form_KeyDown(int keyCode, bool shift, bool control, bool alt) {
    if (keyCode != WXK_F1 || shift || control || alt) return false;
    try {
        const bool opened = helpOpener ? helpOpener(this, kHelpTopic) : OpenHelpTopic(this, kHelpTopic);
        SetFocus();
        if (!opened) popUpMsgBox("Unable to load help file.", true, false);
    } catch (...) {
        ReportError("Form_KeyDown");
    }
    return true;
}

// Returns true if the window may really be destroyed, which is when Flags.AbortLoops is set; the
// position is then saved and url_ released. Otherwise it hides the window and returns false, and
// the close handler vetoes the event.
bool frmFavTView::Form_Unload() {
    if (Flags.AbortLoops) {
        try {
            url_.reset();
        } catch (...) {
        }
        try {
            SaveFormPosition(this, kPositionPrefix);
        } catch (...) {
        }
        return true;
    }
    try {
        Hide();
    } catch (...) {
    }
    return false;
}

void frmFavTView::Form_DragDrop() {
    try {
        Dragging = false;
    } catch (...) {
        ReportError("Form_DragDrop");
    }
}

NodeIndex frmFavTView::SelectedNode() const {
    const wxTreeItemId item = tvFav->GetSelection();
    return item.IsOk() ? view_->NodeOf(item) : 0;
}

wxTreeItemId frmFavTView::ItemOf(NodeIndex node) const { return view_->Item(node); }

// Takes client pixels and returns a node only if the point is on an item's icon or label. The
// indent, the expand button and the space to the right of the label give 0.
NodeIndex frmFavTView::NodeAt(int x, int y) const {
    int flags = 0;
    const wxTreeItemId item = tvFav->HitTest(wxPoint(x, y), flags);
    if (!item.IsOk() || !(flags & wxTREE_HITTEST_ONITEM)) return 0;
    return view_->NodeOf(item);
}

void frmFavTView::tvFav_Expand(NodeIndex node) {
    try {
        if (!node) return;
        FavTree& tree = fill_->tvFav;
        // Node 1 is the top Favorites folder and has its own pair of pictures; other nodes use the
        // plain folder pair. tvFav_Collapse makes the same choice.
        tree.SetImage(node, node == 1 ? "FavFolder-Open" : "Folder-Open3");
        tree.SetExpanded(node, true);
    } catch (...) {
        ReportError("TV_Expand");
    }
}

void frmFavTView::tvFav_Collapse(NodeIndex node) {
    try {
        if (!node) return;
        FavTree& tree = fill_->tvFav;
        tree.SetImage(node, node == 1 ? "FavFolder" : "Folder-Closed3");
        tree.SetExpanded(node, false);
    } catch (...) {
        ReportError("tvFav_Collapse");
    }
}

// Runs for the toolkit's activate event, which the keyboard can raise as well as a double-click,
// so it uses the selection and not a mouse position.
void frmFavTView::tvFav_DblClick() {
    const NodeIndex node = SelectedNode();
    if (node) commands_->tvFav_DblClick(node);
}

void frmFavTView::tvFav_MouseDown(int, int x, int y) {
    try {
        DragStartX = CLngValue(x * metrics_.twipsX);
        DragStartY = CLngValue(y * metrics_.twipsY);
        DragNode = NodeAt(x, y);
        // The path is kept beside the index because a refill during the drag can give the index to
        // another node; tvFav_DragDrop finds the item again by this path.
        dragPath_ = DragNode ? fill_->tvFav.Node(DragNode).sourceFile : std::string();
    } catch (...) {
        ReportError("tvFav_MouseDown");
    }
}

void frmFavTView::tvFav_MouseMove(int button, int x, int y) {
    try {
        fill_->timerDragExpand->SetEnabled(false);
        // A drag dropped outside the window leaves Dragging set; a new one may start.
        if (button != 1 || capturing_) return;
        if (!DragNode) return;
        const FavTree& tree = fill_->tvFav;
        if (tree.Node(DragNode).text == "Favorites") return;
        // The pointer must be less than half a text line above or below the press. With 16-pixel
        // text at 15 twips the limit is 120: a 7-pixel shift is 105 and starts the drag, an
        // 8-pixel shift is 120 and does not. Sideways movement is not checked.
        const double half = tvFav->GetTextExtent("A").GetHeight() * metrics_.twipsY / 2.0;
        if (!(std::abs(DragStartY - y * metrics_.twipsY) < half)) return;
        Dragging = true;
        const wxTreeItemId item = view_->Item(DragNode);
        dragImage_ = std::make_unique<wxDragImage>(*tvFav, const_cast<wxTreeItemId&>(item));
        // The grip point is the pointer's offset inside the label, so the image stays where it was
        // picked up. With the pointer at 60,45 and the label at 40,40 it is 20,5.
        const wxRect bounds = [&] {
            wxRect r;
            tvFav->GetBoundingRect(item, r, true);
            return r;
        }();
        // The drag image takes the mouse; without one the tree takes it itself.
        if (dragImage_->BeginDrag(wxPoint(x - bounds.x, y - bounds.y), tvFav)) {
            dragImage_->Show();
            dragImage_->Move(wxPoint(x, y));
        } else {
            dragImage_.reset();
            if (!tvFav->HasCapture()) tvFav->CaptureMouse();
        }
        // Set last, once the image or the tree has the mouse, because from here on the motion and
        // button-up handlers treat events as part of a drag.
        capturing_ = true;
    } catch (...) {
        // No drag starts.
    }
}

// May be called at any time, since it does nothing without a capture. It releases the mouse the
// way it was taken, through the drag image or directly, and leaves Dragging for the drop handlers
// to read.
void frmFavTView::EndDragCapture() {
    if (!capturing_) return;
    capturing_ = false;
    if (dragImage_) {
        dragImage_->Hide();
        dragImage_->EndDrag();
        dragImage_.reset();
    } else if (tvFav && tvFav->HasCapture()) {
        tvFav->ReleaseMouse();
    }
}

void frmFavTView::SetDropHighlight(NodeIndex node) {
    const FavTree& tree = fill_->tvFav;
    const std::string path = node && tree.Exists(node) ? tree.Node(node).sourceFile : std::string();
    // The path is refreshed even when the index is unchanged, because after a refill the same
    // index may stand for another item.
    if (node == dropHighlight_) {
        dropHighlightPath_ = path;
        return;
    }
    if (dropHighlight_) {
        const wxTreeItemId old = view_->Item(dropHighlight_);
        if (old.IsOk()) tvFav->SetItemDropHighlight(old, false);
    }
    dropHighlight_ = node;
    dropHighlightPath_ = path;
    if (node) {
        const wxTreeItemId item = view_->Item(node);
        if (item.IsOk()) tvFav->SetItemDropHighlight(item, true);
    }
}

// Marks the node under the pointer, scrolls near the edges and restarts the expand timer. The drag
// image is hidden meanwhile so that it does not spoil the tree's repainting.
void frmFavTView::tvFav_DragOver(int x, int y) {
    if (!Dragging) return;
    try {
        if (dragImage_) dragImage_->Hide();
        SetDropHighlight(NodeAt(x, y));
        if (dropHighlight_) {
            LastDropNode = dropHighlight_;
            ScrollNode = dropHighlight_;
        } else {
            // Off the items, scrolling goes on from the last node that was hit, which is what lets
            // the tree scroll up once the pointer has left its top edge.
            ScrollNode = LastDropNode;
        }
        const FavTree& tree = fill_->tvFav;
        if (ScrollNode && !tree.Exists(ScrollNode)) ScrollNode = 0;
        auto visible = [this](NodeIndex n) {
            const wxTreeItemId item = view_->Item(n);
            return item.IsOk() && tvFav->IsVisible(item);
        };
        const double yTwips = y * metrics_.twipsY;
        const double heightTwips = tvFav->GetClientSize().y * metrics_.twipsY;
        if (y < 0 && ScrollNode) {
            const NodeIndex to = ScrollUpTarget(tree, ScrollNode, visible);
            if (to) tvFav->EnsureVisible(view_->Item(to));
        }
        // Scrolling down starts inside the bottom zone, while scrolling up needs the pointer above
        // the tree. For a tree 300 pixels high at 15 twips, with a zone of 240, the limit is 4260:
        // y = 285 gives 4275 and scrolls, y = 284 does not.
        if (yTwips > heightTwips - HScrollHeight && ScrollNode) {
            const NodeIndex to = ScrollDownTarget(tree, ScrollNode, visible);
            if (to) tvFav->EnsureVisible(view_->Item(to));
        }
        // Switching off and on restarts the countdown, so a folder opens only after the pointer
        // has rested for the full interval.
        fill_->timerDragExpand->SetEnabled(false);
        fill_->timerDragExpand->SetEnabled(true);
        if (dragImage_) {
            dragImage_->Move(wxPoint(x, y));
            dragImage_->Show();
        }
    } catch (...) {
        ReportError("Treeview_DragOver");
    }
}

// Opens the folder under a resting drag. The timer stops itself first and so fires once per rest;
// nodes without children are ignored.
void frmFavTView::timerDragExpand_Timer() {
    try {
        fill_->timerDragExpand->SetEnabled(false);
        if (!dropHighlight_ || !fill_->tvFav.Exists(dropHighlight_)) return;
        if (fill_->tvFav.ChildCount(dropHighlight_) == 0) return;
        const wxTreeItemId item = view_->Item(dropHighlight_);
        if (dragImage_) dragImage_->Hide();
        if (item.IsOk()) tvFav->Expand(item);
        if (dragImage_) dragImage_->Show();
    } catch (...) {
    }
}

void frmFavTView::tvFav_DragDrop() {
    try {
        fill_->timerDragExpand->SetEnabled(false);
        if (!dropHighlight_) {
            SetDropHighlight(0);
            Dragging = false;
            return;
        }
        // A refill since the drag began renumbers the nodes: both are found
        // again by what they stand for, or nothing moves.
        const FavTree& tree = fill_->tvFav;
        const NodeIndex drag = tree.BySourceFile(dragPath_), drop = tree.BySourceFile(dropHighlightPath_);
        const bool moved = drag && drop && commands_->DropOnTree(drag, drop);
        // The highlight is cleared before the refill, while its index still refers to the marked
        // item.
        SetDropHighlight(0);
        Dragging = false;
        if (moved) fillTreeView();
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("In DragDrop Favorites...\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description,
                    true, false);
    }
}

// Opens the context menu for the selected node, not the one under the pointer, and opens none
// without a selection. menuPopper, when set, receives the computed state in place of the real
// popup.
void frmFavTView::tvFav_MouseUp(int button, int, int) {
    try {
        if (button != 2) return;
        const NodeIndex node = SelectedNode();
        if (!node) return;
        const MenuState m = MenuFor(fill_->tvFav, node);
        favMenu->Enable(fmuLoadURL, m.loadURL);
        favMenu->Enable(fmuLoadURLinNewWindow, m.loadURLinNewWindow);
        favMenu->Enable(fmuLoadSubURLs, m.loadSubURLs);
        favMenu->Enable(favMnuRename, m.rename);
        favMenu->Enable(favMnuDelete, m.del);
        favMenu->Enable(favMnuViewURL, m.viewURL);
        favMenu->Enable(fmuNewFolder, true);
        favMenu->Enable(fmuRefresh, true);
        if (menuPopper)
            menuPopper(m);
        else
            tvFav->PopupMenu(favMenu);
    } catch (...) {
    }
}

frmFavTView* FavTView() { return Instance(); }

// The pointer is stored before Form_Load runs, so code reached during loading already finds the
// window through FavTView. The window is returned even if loading reported an error.
frmFavTView* LoadFavTView() {
    if (!Instance()) {
        Instance() = new frmFavTView();
        Instance()->Form_Load();
    }
    return Instance();
}

// Asks for a close that can be refused, so Form_Unload decides. Unless Flags.AbortLoops is set,
// the window is merely hidden and the instance stays loaded.
void UnloadFavTView() {
    if (frmFavTView* w = Instance()) w->Close(false);
}

}  // namespace tabrelle::favorites
