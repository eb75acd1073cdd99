/*
 * Carries out the commands of the favourites tree: opening pages, and deleting, renaming, creating
 * and moving entries on disk. Delete, rename and new folder turn a node into a path, change the
 * disk first and then update or refill the tree. Failures travel as VbError from the helpers to
 * the handler, which reports them; the single-page open commands drop them, and DropOnTree lets
 * them through to its caller. A drop is planned by PlanDrop, confirmed, planned again and then
 * done by MoveOnDisk. The scroll helpers pick the node to bring into view.
 */
#include "app/features/favorites/fav_commands.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "app/features/favorites/favorites_fill.h"
#include "app/features/host/feature_host.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/foundation/settings.h"
#include "platform/asciitext.h"
#include "platform/winui/keystate.h"

namespace tabrelle::favorites {
namespace {

constexpr unsigned kDefaultButton2 = 256;

[[noreturn]] void Fail(std::int32_t number, const char* description) {
    throw VbError(number, "Scripting.FileSystemObject", description);
}

// The file-system object's numbers for what the system said.
[[noreturn]] void FailErrno(int err, bool folder) {
    // Fail does not return, so no case runs into the next. The flag matters for a missing path
    // alone: ENOENT gives 76 for a folder and 53 for a file.
    switch (err) {
        case ENOENT:
        case ENOTDIR: folder ? Fail(76, "Path not found") : Fail(53, "File not found");
        case EEXIST:
        case ENOTEMPTY: Fail(58, "File already exists");
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY: Fail(70, "Permission denied");
        default: Fail(75, "Path/File access error");
    }
}

// lstat looks at the entry itself, so a dangling link also counts as present and its name as
// taken.
bool Exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

void CheckName(const std::string& name) {
    if (!IsSafeEntryName(name)) Fail(52, "Bad file name or number");
}

// Renames without ever replacing what is there.
void RenameNoReplace(const std::string& from, const std::string& to, bool folder) {
    // The kernel tests and renames in one step, so a file that appears at the last moment is not
    // overwritten but gives EEXIST, error 58. A file system without support for this flag answers
    // EINVAL, which becomes 75.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // Saved at once, because the lstat in Exists may change errno.
    const int err = errno;
    // The source is there, so it is the target's folder that is missing.
    if (err == ENOENT && Exists(from)) Fail(76, "Path not found");
    FailErrno(err, folder);
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Stem(const std::string& path) {
    std::string base = BaseName(path);
    if (base.size() > 4 && platform::AsciiLower(base.substr(base.size() - 4)) == ".url")
        base.resize(base.size() - 4);
    return base;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string ErrorLines(const TrappedError& e) { return "Error #: " + std::to_string(e.number) + "\r\n" + e.description; }

}  // namespace

// The picture key tells folders from favourites, not the disk or the children: the loader adds a
// folder with "Folder-Closed3", so an empty folder is still a folder here.
bool IsFolderNode(const FavTree& tree, NodeIndex node) {
    return platform::AsciiLower(tree.Node(node).image).find("folder") != std::string::npos;
}

// Climbs from the node and puts each parent's text in front: for Tech inside News under the root
// it goes from "Tech" to "News/Tech". For the root itself, or node 0, the result is empty.
std::string RelativePath(const FavTree& tree, NodeIndex node) {
    std::string path;
    NodeIndex current = node;
    // Every node below the root adds its text; the root adds nothing.
    while (current != 0 && tree.Node(current).parent != 0) {
        const std::string& text = tree.Node(current).text;
        path = path.empty() ? text : text + "/" + path;
        current = tree.Node(current).parent;
    }
    return path;
}

std::string FolderDiskPath(const FavTree& tree, NodeIndex node, const std::string& favoritesPath) {
    const FavNode& n = tree.Node(node);
    // The path noted by the loader wins, since it was read from the disk itself. Otherwise the
    // path is composed: "/fav/" and the relative path "News" are joined to "/fav/News".
    if (!n.sourceFile.empty()) return n.sourceFile;
    std::string root = favoritesPath;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::string rel = RelativePath(tree, node);
    return rel.empty() ? root : root + "/" + rel;
}

std::string FavoriteDiskPath(const FavTree& tree, NodeIndex node, const std::string& favoritesPath) {
    const FavNode& n = tree.Node(node);
    // A source of another type is not used: the path is then built from the parent folder and the
    // text, so "Daily" in /fav/News becomes /fav/News/Daily.url.
    if (!n.sourceFile.empty() && FileTypeOf(n.sourceFile).value_or("") == "url") return n.sourceFile;
    if (n.parent == 0) {
        // The root of an empty folder: the folder itself, never a file.
        return FolderDiskPath(tree, node, favoritesPath);
    }
    return FolderDiskPath(tree, n.parent, favoritesPath) + "/" + n.text + ".url";
}

// The name must be one path component. A slash would lead into another folder, "." and ".." name
// folders that exist already, and a NUL would cut the path short in the C calls.
bool IsSafeEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

MenuState MenuFor(const FavTree& tree, NodeIndex selected) {
    const FavNode& n = tree.Node(selected);
    MenuState m;
    // Leaf means without children, so an empty folder is offered the load commands as well;
    // OpenChecks then finds no URL and says so. A root with children can be neither renamed nor
    // deleted from the menu.
    const bool leaf = n.children.empty();
    const bool root = n.parent == 0;
    m.loadURL = m.loadURLinNewWindow = leaf;
    m.loadSubURLs = !leaf;
    m.rename = m.del = leaf || !root;
    m.viewURL = !n.tag.value_or("").empty();
    return m;
}

DropPlan PlanDrop(const FavTree& tree, NodeIndex dragNode, NodeIndex dropNode) {
    DropPlan plan;
    if (dropNode == 0) return plan;
    const FavNode& drag = tree.Node(dragNode);
    const FavNode& drop = tree.Node(dropNode);
    if (drag.text == drop.text) {
        plan.kind = DropPlan::Kind::SameText;
        return plan;
    }
    plan.sourcePath = RelativePath(tree, dragNode);
    // A drop on a favourite means the folder that holds it. Dragging Daily from News onto an item
    // in Sports gives source "News/Daily" and target "Sports"; "News" and "Sports" differ, so the
    // plan asks. An item dragged from Sports itself would stop at SameFolder.
    const bool onItem = !IsFolderNode(tree, dropNode);
    plan.targetFolder = onItem ? drop.parent : dropNode;
    plan.targetPath = plan.targetFolder == 0 ? "" : RelativePath(tree, plan.targetFolder);
    const std::string dragParent = drag.parent ? tree.Node(drag.parent).text : "";
    const std::string compared = onItem ? (drop.parent ? tree.Node(drop.parent).text : "") : drop.text;
    if (dragParent == compared) {
        plan.kind = DropPlan::Kind::SameFolder;
        return plan;
    }
    plan.folder = IsFolderNode(tree, dragNode);
    plan.kind = DropPlan::Kind::Ask;
    plan.question = std::string(plan.folder ? "Move Folder:  " : "Move Item:  ") + Quoted(plan.sourcePath) +
                    "  to Folder:  " + Quoted(plan.targetPath) + " ?";
    return plan;
}

void MoveOnDisk(const FavTree& tree, const DropPlan& plan, NodeIndex dragNode, const std::string& favoritesPath) {
    const std::string target = FolderDiskPath(tree, plan.targetFolder, favoritesPath);
    struct stat st{};
    if (::stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Fail(76, "Path not found");
    if (plan.folder) {
        const std::string source = FolderDiskPath(tree, dragNode, favoritesPath);
        if (tree.Node(dragNode).parent == 0) Fail(75, "Path/File access error");
        const std::string to = target + "/" + BaseName(source);
        if (Exists(to)) Fail(58, "File already exists");
        // A folder goes as a whole by one rename. Nothing is copied, so a target on another file
        // system (EXDEV) or inside the moved folder (EINVAL) ends as error 75.
        RenameNoReplace(source, to, true);
        return;
    }
    const std::string file = FavoriteDiskPath(tree, dragNode, favoritesPath);
    const std::string folder = ParentOf(file);
    // A favourite takes its companions along: for News.url the prefix is "News.", which matches
    // News.url and News.ico but not Newsletter.url. The names are collected before any rename, so
    // the folder is not changed by the move while it is being read.
    const std::string prefix = Stem(file) + ".";
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Literal: "*", "?" and "[" in a name are just characters.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    if (ec) Fail(76, "Path not found");
    if (names.empty()) Fail(53, "File not found");
    // The whole set is checked before the first rename, so a clash found here leaves the files
    // together in their old folder.
    for (const std::string& name : names)
        if (Exists(target + "/" + name)) Fail(58, "File already exists");
    for (const std::string& name : names) RenameNoReplace(folder + "/" + name, target + "/" + name, false);
}

// Walks upwards while nodes are visible and returns the first one that is not, or the root. The
// previous sibling is taken unless its text equals the first sibling's; then the parent is. Among
// a, b, c it goes from c to b, and from b to the parent.
NodeIndex ScrollUpTarget(const FavTree& tree, NodeIndex from, const std::function<bool(NodeIndex)>& visible) {
    NodeIndex n = from;
    // Each step moves to an earlier sibling or up a level, so the walk ends;
    // the bound only guards against a view that answers oddly.
    for (std::size_t steps = 0; n != 0 && steps <= tree.Count(); ++steps) {
        if (!visible(n) || tree.Node(n).parent == 0) break;
        const NodeIndex prev = tree.PreviousSibling(n);
        if (prev != 0 && tree.Node(prev).text != tree.Node(tree.FirstSibling(n)).text)
            n = prev;
        else
            n = tree.Node(n).parent;
    }
    return n;
}

// The mirror of ScrollUpTarget, except that the end of a level leads to the parent's next sibling.
// Among a, b, c it goes from a to b, and from b past c to that sibling. If the parent has none,
// the walk stops at b.
NodeIndex ScrollDownTarget(const FavTree& tree, NodeIndex from, const std::function<bool(NodeIndex)>& visible) {
    NodeIndex n = from;
    for (std::size_t steps = 0; n != 0 && steps <= tree.Count(); ++steps) {
        if (!visible(n) || tree.Node(n).parent == 0) break;
        const NodeIndex next = tree.NextSibling(n);
        if (next != 0 && tree.Node(next).text != tree.Node(tree.LastSibling(n)).text) {
            n = next;
            continue;
        }
        const NodeIndex up = tree.NextSibling(tree.Node(n).parent);
        if (up == 0) break;
        n = up;
    }
    return n;
}

FavCommands::FavCommands(FavoritesFill& fill, std::function<void()> hide, ErrorReport report)
    : fill_(fill), hide_(std::move(hide)), report_(std::move(report)) {}

void FavCommands::StepH() {
    if (Settings.CloseFavoritesOnLoad && hide_) hide_();
}

// True means the node has no children and its tag holds a non-empty URL, which is why the callers
// may dereference the tag. StepH runs as part of success, before the page is opened; a node with
// children is refused without a message.
bool FavCommands::OpenChecks(NodeIndex node) {
    const FavNode& n = fill_.tvFav.Node(node);
    if (!n.children.empty()) return false;
    if (n.tag.value_or("").empty()) {
        MsgBox("No URL is Saved with this Favorites Item!", vbOKOnly | vbExclamation, "Error!");
        return false;
    }
    StepH();
    return true;
}

void FavCommands::OpenActive(const std::string& url) {
    Flags.HotKeyNavigating = false;
    if (IFeatureHost* host = FeatureHost()) {
        std::int16_t panel = host->ActivePanel();
        host->NavigatePanel(panel, url, false, false, "");
    }
}

void FavCommands::OpenNew(const std::string& url) {
    Flags.HotKeyNavigating = true;
    std::int16_t panel = 0;
    IFeatureHost* host = FeatureHost();
    if (!host || !host->AddWebBrowser(panel, url, "", false) ) {
        if (report_) report_("Could Not Add New WebBrowser Panel");
    }
}

void FavCommands::fmuLoadURL_Click(NodeIndex selected) {
    try {
        if (!OpenChecks(selected)) return;
        OpenActive(*fill_.tvFav.Node(selected).tag);
    } catch (...) {
    }
}

void FavCommands::fmuLoadURLinNewWindow_Click(NodeIndex selected) {
    try {
        if (!OpenChecks(selected)) return;
        OpenNew(*fill_.tvFav.Node(selected).tag);
    } catch (...) {
    }
}

void FavCommands::tvFav_DblClick(NodeIndex selected) {
    try {
        if (!OpenChecks(selected)) return;
        const std::string url = *fill_.tvFav.Node(selected).tag;
        if (winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000)
            OpenNew(url);
        else
            OpenActive(url);
    } catch (...) {
    }
}

void FavCommands::fmuLoadSubURLs_Click(NodeIndex selected) {
    try {
        FavTree& tree = fill_.tvFav;
        fill_.ChildLoadCount = 0;
        fill_.ChildLoadTotal = 0;
        fill_.StoppedChildLoad = false;
        Flags.StopLoadingURLs = false;
        // Counts direct children without children of their own: 3 favourites and a filled
        // sub-folder give 3. An empty sub-folder counts too.
        for (NodeIndex c = tree.FirstChild(selected); c != 0; c = tree.NextSibling(c))
            if (tree.ChildCount(c) == 0) ++fill_.ChildLoadTotal;
        // Stopped while the run is set up and started again only after BeginChildLoad, so no tick
        // meets a half-prepared run. With nothing to load it stays stopped.
        fill_.TimerLoadChildren->SetEnabled(false);
        fill_.TimerLoadChildren->SetInterval(10);
        if (fill_.ChildLoadTotal == 0) {
            MsgBox("This item does not have any Valid Children (sub-items).", vbOKOnly | vbInformation, "Error");
            return;
        }
        Flags.LoadingURLList = true;
        fill_.BeginChildLoad(selected);
        StepH();
        fill_.TimerLoadChildren->SetEnabled(true);
        if (IFeatureHost* host = FeatureHost()) host->ShowStopLoad();
    } catch (...) {
        const TrappedError e = CurrentError();
        if (report_)
            report_("Error in Favorites Load Sub URLs\r\nError Number: " + std::to_string(e.number) + "\r\n" +
                    e.description);
    }
}

void FavCommands::favMnuDelete_Click(NodeIndex selected) {
    try {
        FavTree& tree = fill_.tvFav;
        const std::string text = tree.Node(selected).text;
        if (MsgBox("Delete " + Quoted(text) + "?", vbYesNo, "Confirm Deletion") != vbYes) return;
        // The Favorites folder itself is never deleted.
        if (tree.Node(selected).parent == 0) Fail(75, "Path/File access error");
        if (IsFolderNode(tree, selected)) {
            const std::string path = FolderDiskPath(tree, selected, fill_.FavoritesPath);
            struct stat st{};
            if (::lstat(path.c_str(), &st) != 0) Fail(76, "Path not found");
            if (S_ISLNK(st.st_mode)) {
                // A link goes as a link; what it points at stays.
                if (::unlink(path.c_str()) != 0) FailErrno(errno, true);
            } else if (!S_ISDIR(st.st_mode)) {
                Fail(76, "Path not found");
            } else {
                std::error_code ec;
                // May fail halfway: what was removed by then is gone, while the node stays in the
                // tree because the error leaves before Remove.
                std::filesystem::remove_all(path, ec);
                if (ec) FailErrno(ec.value(), true);
            }
        } else {
            const std::string path = FavoriteDiskPath(tree, selected, fill_.FavoritesPath);
            struct stat st{};
            if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) Fail(53, "File not found");
            if (::unlink(path.c_str()) != 0) FailErrno(errno, false);
        }
        // Read before the abort flag goes up, so that the interrupted work can be started again
        // once the node is gone. A fill takes precedence over an icon search.
        const bool filling = fill_.timerFillTreeview->Enabled();
        const bool searching = fill_.timerSearchForIcons->Enabled();
        Flags.AbortLoops = true;
        fill_.Timer2->SetEnabled(true);
        tree.Remove(selected);
        fill_.IconSearchState = 4;
        if (filling)
            fill_.timerKickOffFillTreeView->SetEnabled(true);
        else if (searching)
            fill_.timerSearchForIcons->SetEnabled(true);
    } catch (...) {
        const TrappedError e = CurrentError();
        if (report_) report_("Favorites Tree View favMnuDelete Module Error.\r\n" + ErrorLines(e));
    }
}

void FavCommands::favMnuRename_Click(NodeIndex selected) {
    try {
        FavTree& tree = fill_.tvFav;
        const std::string text = tree.Node(selected).text;
        std::string answer;
        if (!InputBox("New Name for \"" + text, "Rename Favorite Menu Item", text, answer) || answer.empty()) return;
        if (tree.Node(selected).parent == 0) Fail(75, "Path/File access error");
        CheckName(answer);
        if (IsFolderNode(tree, selected)) {
            const std::string path = FolderDiskPath(tree, selected, fill_.FavoritesPath);
            struct stat st{};
            if (::lstat(path.c_str(), &st) != 0) Fail(76, "Path not found");
            RenameNoReplace(path, ParentOf(path) + "/" + answer, true);
        } else {
            const std::string path = FavoriteDiskPath(tree, selected, fill_.FavoritesPath);
            struct stat st{};
            if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) Fail(53, "File not found");
            RenameNoReplace(path, ParentOf(path) + "/" + answer + ".url", false);
        }
        tree.SetText(selected, answer);
        // Nodes below a renamed folder still hold source paths with the old name, so the refill is
        // needed before another command uses them.
        fill_.fillTreeView();
    } catch (...) {
        const TrappedError e = CurrentError();
        if (report_)
            report_("Rename Favorites Item Module Error #: " + std::to_string(e.number) + "\r\n, " + e.description);
    }
}

void FavCommands::favMnuViewURL_Click(NodeIndex selected) {
    try {
        const FavNode& n = fill_.tvFav.Node(selected);
        if (IsFolderNode(fill_.tvFav, selected))
            MsgBox("The selected item is a Folder and does not have an associated URL.", vbOKOnly,
                   "Folder, Not Favorites Item");
        else
            MsgBox(n.tag.value_or(""), vbOKOnly, "URL for: " + n.text);
    } catch (...) {
        const TrappedError e = CurrentError();
        if (report_) report_("Favorites Tree View favMnuViewURL_Click Module Error.\r\n" + ErrorLines(e));
    }
}

void FavCommands::fmuNewFolder_Click(NodeIndex selected) {
    try {
        FavTree& tree = fill_.tvFav;
        const NodeIndex parent = IsFolderNode(tree, selected) ? selected : tree.Node(selected).parent;
        const std::string folder = FolderDiskPath(tree, parent, fill_.FavoritesPath);
        std::string answer;
        // The root shows as the Favorites path with its trailing separator.
        const bool atRoot = tree.Node(parent).parent == 0 && !fill_.FavoritesPath.empty();
        InputBox("New Folder", "New Folder for Favorites " + (atRoot ? fill_.FavoritesPath : folder), "", answer);
        if (answer.empty()) {
            MsgBox("Invalid Folder Name Entered", vbOKOnly | vbInformation, "Error!");
            return;
        }
        CheckName(answer);
        // The mode is cut down by the process umask. A name already in use gives EEXIST, so the
        // user sees error 58 and nothing is replaced.
        if (::mkdir((folder + "/" + answer).c_str(), 0777) != 0) FailErrno(errno, true);
        fill_.fillTreeView();
    } catch (...) {
        const TrappedError e = CurrentError();
        if (report_) report_("Error In Adding New Favorites Folder\r\n" + ErrorLines(e));
    }
}

void FavCommands::fmuRefresh_Click() {
    try {
        fill_.fillTreeView();
    } catch (...) {
        const TrappedError e = CurrentError();
        if (report_) report_("Favorites Tree View frmRefresh_Click Module Error.\r\n" + ErrorLines(e));
    }
}

// True comes back only after the move is done. The tree is not refilled here, and errors from
// MoveOnDisk are not caught, so both are left to the caller.
bool FavCommands::DropOnTree(NodeIndex dragNode, NodeIndex dropNode) {
    const FavTree& tree = fill_.tvFav;
    const DropPlan plan = PlanDrop(tree, dragNode, dropNode);
    if (plan.kind != DropPlan::Kind::Ask) return false;
    // The tree may be filled again while the question is open: both nodes
    // are found again by the files they stand for, and only the move that
    // was asked about is made.
    const std::string dragPath = tree.Node(dragNode).sourceFile, dropPath = tree.Node(dropNode).sourceFile;
    if (MsgBox(plan.question, vbYesNo | kDefaultButton2, "") != vbYes) return false;
    const NodeIndex drag = tree.BySourceFile(dragPath), drop = tree.BySourceFile(dropPath);
    if (!drag || !drop) return false;
    // The question holds the kind and both relative paths, so an equal text shows that the user
    // agreed to this very move.
    const DropPlan now = PlanDrop(tree, drag, drop);
    if (now.kind != DropPlan::Kind::Ask || now.question != plan.question) return false;
    MoveOnDisk(tree, now, drag, fill_.FavoritesPath);
    return true;
}

}  // namespace tabrelle::favorites
