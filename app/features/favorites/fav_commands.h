#pragma once
// The favourites tree's commands and mouse decisions in plain code: node
// paths, the context menu's enabling, the drop decision and move, the
// edge-scroll walks, and the menu commands over the fill's tree and timers.
#include <functional>
#include <string>

#include "app/features/favorites/fav_tree.h"
#include "app/features/favorites/favorite_files.h"

namespace tabrelle::favorites {

class FavoritesFill;

// A node counts as a folder when its image key holds "folder" in any case.
bool IsFolderNode(const FavTree& tree, NodeIndex node);
// The texts of the node and its ancestors below the root, outermost first,
// joined by "/"; "" for the root.
std::string RelativePath(const FavTree& tree, NodeIndex node);
// The folder a folder node stands for (the root: the Favorites folder,
// without its trailing "/").
std::string FolderDiskPath(const FavTree& tree, NodeIndex node, const std::string& favoritesPath);
// The shortcut a favourite node stands for: the file it was read from when
// that is a ".url", else the ".url" named after its text in its folder.
std::string FavoriteDiskPath(const FavTree& tree, NodeIndex node, const std::string& favoritesPath);

// A name that stays in its folder: not empty, no "/" or NUL, not "." or "..".
bool IsSafeEntryName(const std::string& name);

// Which context-menu items are enabled for the selected node.
struct MenuState {
    bool loadURL = false, loadURLinNewWindow = false, loadSubURLs = false, rename = false, del = false,
         viewURL = false;
    bool operator==(const MenuState&) const = default;
};
MenuState MenuFor(const FavTree& tree, NodeIndex selected);

// What a drop of dragNode on dropNode does.
struct DropPlan {
    enum class Kind {
        NoTarget,    // nothing highlighted
        SameText,    // the two nodes carry one text
        SameFolder,  // it is in that folder already (by name)
        Ask,         // ask the question, then move
    } kind = Kind::NoTarget;
    bool folder = false;        // the dragged node is a folder
    NodeIndex targetFolder = 0;
    std::string sourcePath, targetPath;  // relative paths
    std::string question;
};
DropPlan PlanDrop(const FavTree& tree, NodeIndex dragNode, NodeIndex dropNode);
// Carries out a confirmed drop. A favourite moves with every file of its
// folder named exactly its name, a dot and more; a folder moves whole under
// its own name. Nothing in the target is ever replaced: raises (58 when a
// name is taken, 53/76 when the source is gone, 75 otherwise) before
// anything moves where it can tell.
void MoveOnDisk(const FavTree& tree, const DropPlan& plan, NodeIndex dragNode, const std::string& favoritesPath);

// The edge-scroll walks: the node to make visible. Each ends at the root
// (upward) or where no further node exists (downward).
NodeIndex ScrollUpTarget(const FavTree& tree, NodeIndex from, const std::function<bool(NodeIndex)>& visible);
NodeIndex ScrollDownTarget(const FavTree& tree, NodeIndex from, const std::function<bool(NodeIndex)>& visible);

// The context menu's commands and the double click, over the fill's tree.
class FavCommands {
public:
    // hide: hides the window (made not topmost first); report: the error
    // report with its alarm dialog.
    FavCommands(FavoritesFill& fill, std::function<void()> hide, ErrorReport report);

    void fmuLoadURL_Click(NodeIndex selected);
    void fmuLoadURLinNewWindow_Click(NodeIndex selected);
    void fmuLoadSubURLs_Click(NodeIndex selected);
    void favMnuDelete_Click(NodeIndex selected);
    void favMnuRename_Click(NodeIndex selected);
    void favMnuViewURL_Click(NodeIndex selected);
    void fmuNewFolder_Click(NodeIndex selected);
    void fmuRefresh_Click();
    // Shift held now (live key state): a new panel; else the active one.
    void tvFav_DblClick(NodeIndex selected);
    // A drop on the tree: false when nothing moved. Raises what the move raised.
    bool DropOnTree(NodeIndex dragNode, NodeIndex dropNode);

private:
    // Step H: hides the window when favourites close on load.
    void StepH();
    bool OpenChecks(NodeIndex node);
    void OpenActive(const std::string& url);
    void OpenNew(const std::string& url);

    FavoritesFill& fill_;
    std::function<void()> hide_;
    ErrorReport report_;
};

}  // namespace tabrelle::favorites
