#pragma once
// The favourites window "Favorites": the tree of the user's Favorites
// folder, loaded hidden at start-up so that it fills in the background,
// shown by the favourites command, hidden (never unloaded) when closed.
#include <wx/defs.h>
#include <wx/dragimag.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "app/features/favorites/fav_commands.h"
#include "app/features/favorites/fav_layout.h"
#include "app/features/favorites/favorites_fill.h"
#include "app/features/favorites/hosted_button.h"
#include "app/features/favorites/site_icons.h"
#include "app/foundation/CWinInet_URL.h"
#include "platform/net/winsock.h"

class wxCheckBox;

class wxImageList;
class wxMenu;
class wxStaticText;
class wxTreeCtrl;

namespace tabrelle::favorites {

class FavTreeView;

class frmFavTView : public wxFrame {
public:
    frmFavTView();
    ~frmFavTView() override;

    // Public members.
    void fillTreeView();
    bool StoppedChildLoad() const { return fill_->StoppedChildLoad; }
    void StoppedChildLoad(bool v) { fill_->StoppedChildLoad = v; }

    // The main window's favourites command: shows the window in front.
    void ShowFromFavoritesCommand();
    // After a favourite was opened: hides the window when so set.
    void HideAfterOpen();

    // Handlers.
    void Form_Load();
    void Form_Resize();
    void cbClose_Click();
    void cbHelp_Click();
    void ckLeaveOpen_Click();
    // True when the key was consumed.
    bool Form_KeyDown(int keyCode, bool shift, bool control, bool alt);
    // True when the unload goes ahead; otherwise the window is only hidden.
    bool Form_Unload();
    void Form_DragDrop();

    // The tree's events (positions in the tree's pixels; buttons 1 left, 2 right).
    void tvFav_Expand(NodeIndex node);
    void tvFav_Collapse(NodeIndex node);
    void tvFav_DblClick();
    void tvFav_MouseDown(int button, int x, int y);
    void tvFav_MouseMove(int button, int x, int y);
    void tvFav_MouseUp(int button, int x, int y);
    void tvFav_DragOver(int x, int y);
    void tvFav_DragDrop();
    void timerDragExpand_Timer();

    // The selected node (0: none) and the node at a point of the tree.
    NodeIndex SelectedNode() const;
    NodeIndex NodeAt(int x, int y) const;
    NodeIndex DropHighlight() const { return dropHighlight_; }
    wxTreeItemId ItemOf(NodeIndex node) const;
    // The menu's commands and the site-icon search.
    FavCommands& Commands() { return *commands_; }
    SiteIconSearch& Icons() { return *icons_; }
    // Tests look at the menu as it was last popped up instead of showing it.
    std::function<void(const MenuState&)> menuPopper;

    // The tree, its images, the fill and its timers.
    FavoritesFill& Fill() { return *fill_; }
    const std::string& StepMarker() const { return stepMarker_; }
    const FavControls& Layout() const { return layout_; }
    const FavMetrics& Metrics() const { return metrics_; }
    // Tests fix the metrics and the help opener.
    void SetMetrics(const FavMetrics& m) { metrics_ = m; }
    std::function<bool(wxWindow*, const std::string&)> helpOpener;

    // Controls.
    wxTreeCtrl* tvFav = nullptr;
    wxStaticText* lbInstruct = nullptr;
    wxStaticText* lbInstruct2 = nullptr;
    wxStaticText* lbLoading = nullptr;
    wxCheckBox* ckLeaveOpen = nullptr;
    HostedButton cbHelp, cbClose;
    wxMenu* favMenu = nullptr;
    int favMnuDelete = 0, favMnuRename = 0, favMnuViewURL = 0, fmuNewFolder = 0, fmuLoadURL = 0,
        fmuLoadURLinNewWindow = 0, fmuLoadSubURLs = 0, fmuRefresh = 0;
    wxImageList* ImageList1 = nullptr;
    // The socket of the site-icon requests.
    net::Winsock& Winsock1() { return icons_->Socket(); }

    // Window state of the tree's commands and drag.
    std::int32_t HScrollHeight = 0;
    bool Dragging = false;
    NodeIndex DragNode = 0, LastDropNode = 0, ScrollNode = 0;
    std::int32_t DragStartX = 0, DragStartY = 0;

private:
    void ApplyLayout();
    void ReportError(const std::string& handler);
    void SetDropHighlight(NodeIndex node);
    void EndDragCapture();
    std::unique_ptr<FavCommands> commands_;
    std::unique_ptr<SiteIconSearch> icons_;
    std::unique_ptr<wxDragImage> dragImage_;
    bool capturing_ = false;
    NodeIndex dropHighlight_ = 0;
    // What DragNode and dropHighlight_ stand for, found again after a refill.
    std::string dragPath_, dropHighlightPath_;
    std::unique_ptr<FavoritesFill> fill_;
    std::unique_ptr<FavTreeView> view_;
    std::unique_ptr<CWinInet_URL> url_;
    FavControls layout_;
    FavMetrics metrics_;
    std::string stepMarker_;
};

// The one favourites window of the program (null when not loaded).
frmFavTView* FavTView();
// Creates and loads it, hidden, when it is not loaded; returns it.
frmFavTView* LoadFavTView();
// Unloads it (the main window sets AbortLoops first; otherwise it only hides).
void UnloadFavTView();

// Folder 6: the Favorites folder ending with "/", or "".
std::string FavoritesFolderLocation();

}  // namespace tabrelle::favorites
