/*
 * Fills a favourites tree from disk in small steps driven by a shared timer. TickAll gives a step
 * to the loaders registered in the context, and state_ picks the step. A loader adds a node for a
 * sub-folder, lets a child loader fill it and waits for action 9 before taking the next; its files
 * follow, and the favourites among them get a node and an icon. Folder, tree and parent node must
 * be set before cust_State starts a loader. The pump may let further ticks in during a step, hence
 * the busy state and the depth count.
 */
#include "app/features/favorites/cLoadFavInTreeView.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <wx/image.h>

#include "app/features/favorites/icon_picture.h"
#include "app/features/favorites/ticker.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "platform/asciitext.h"

namespace tabrelle::favorites {
namespace {

// A folder normally runs 1, 10, 11, then 14 and back to 11 for an entered sub-folder, then 12, 13
// for its files, 16, and comes to rest at 4. No case handles 4, so ticks that arrive in it do
// nothing.
enum : std::int16_t {
    kBusy = 4,
    kStart = 1,
    kListFolders = 10,
    kNextFolder = 11,
    kListFiles = 12,
    kNextFile = 13,
    kWaitChild = 14,
    kFinish = 16,
};

std::string ClassError(const std::string& procedure) {
    const TrappedError e = CurrentError();
    return "Error: LoadFavInTreeView Class " + procedure + "\r\nError #: " + std::to_string(e.number) + "\r\n" +
           e.description;
}

// Whether the entry at path is a symbolic link whose folder lies outside
// root (the Favorites folder): such a folder is shown but never entered.
bool LeadsOutOf(const std::string& path, const std::string& root) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) return true;
    const std::filesystem::path base = std::filesystem::canonical(root, ec);
    if (ec) return true;
    const std::string t = target.string(), b = base.string();
    // The added slash keeps a sibling with a longer name out: for root /home/u/Fav a target
    // /home/u/Fav/News is inside, while /home/u/Fav2 is not. A root of "/" already ends in one.
    return !(t == b || t.rfind(b == "/" ? b : b + "/", 0) == 0);
}

// stat follows links, so a link to a folder is listed among the folders, while a dangling link
// fails here and ends up among the files.
bool IsFolderEntry(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names in the folder in enumeration order, "." and ".." left out.
template <typename Keep>
std::vector<std::string> ListFolder(const std::string& folder, Keep keep, const std::function<void()>& pump) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) RaiseError(76, "cLoadFavInTreeView");  // path not found
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (keep(folder + "/" + name)) names.push_back(name);
        if (pump) pump();
    }
    closedir(dir);
    return names;
}

}  // namespace

std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string LTrim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

std::optional<FolderObject> OpenFolder(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st{};
    // stat follows links, so device and inode are those of the folder itself, and two paths to one
    // folder compare equal in the loop test of NextSubFolder.
    if (p.empty() || stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FolderObject{p, st.st_dev, st.st_ino};
}

void LoaderContext::TickAll() {
    ++depth_;
    // The count is taken first, so a child created during this tick waits for the next. A nested
    // tick may arrive through the pump; dead entries are therefore blanked, and erased only when
    // the outermost tick ends, so that the index stays valid.
    const std::size_t count = live_.size();
    for (std::size_t i = 0; i < count && i < live_.size(); ++i)
        if (cLoadFavInTreeView* loader = live_[i]) loader->m_timerLoadFav_Timer();
    if (--depth_ == 0) std::erase(live_, nullptr);
}

cLoadFavInTreeView::cLoadFavInTreeView(LoaderContext& context, std::vector<FolderObject> ancestors)
    : context_(context), ancestors_(std::move(ancestors)) {
    context_.live_.push_back(this);
    if (context_.TimerFav) context_.TimerFav->SetEnabled(true);
    if (context_.TimerWS) context_.TimerWS->SetEnabled(false);
}

// The child goes first, so a whole chain of loaders leaves the list. The own slot is set to null
// rather than erased, as TickAll may be walking the list at this moment; outside a tick the nulls
// are dropped right away.
cLoadFavInTreeView::~cLoadFavInTreeView() {
    child_.reset();
    auto it = std::find(context_.live_.begin(), context_.live_.end(), this);
    if (it != context_.live_.end()) *it = nullptr;
    if (context_.depth_ == 0) std::erase(context_.live_, nullptr);
}

void cLoadFavInTreeView::cust_Folder(const FolderObject& folder) { folder_ = folder; }
void cLoadFavInTreeView::cust_TV(FavTree* tree) { tree_ = tree; }
void cLoadFavInTreeView::cust_NodeIndex(NodeIndex parent) { parent_ = parent; }

void cLoadFavInTreeView::Pump() {
    if (context_.pump) context_.pump();
}

void cLoadFavInTreeView::m_timerLoadFav_Timer() {
    try {
        switch (state_) {
            case kStart:
                state_ = kListFolders;
                break;
            case kListFolders:
                // Set before any work: the pump inside the listing and sorting can bring another
                // tick to this loader, which must not start the same step twice. The step then
                // sets the state that follows.
                state_ = kBusy;
                if (Flags.AbortLoops) {
                    state_ = kFinish;
                    break;
                }
                ListSubFolders();
                break;
            case kNextFolder:
                state_ = kBusy;
                if (Flags.AbortLoops) {
                    state_ = kFinish;
                    break;
                }
                NextSubFolder();
                break;
            case kWaitChild:
                // The index moves on here and not when the child starts, so the folder being
                // filled stays the current one. The abort flag needs no test: the child sees it
                // and ends, and state 11 tests it afterwards.
                if (!child_ || child_->Cust_Action() == 9) {
                    child_.reset();
                    ++nextSubFolder_;
                    state_ = kNextFolder;
                }
                break;
            case kListFiles:
                state_ = kBusy;
                if (Flags.AbortLoops) {
                    state_ = kFinish;
                    break;
                }
                ListFiles();
                break;
            case kNextFile:
                state_ = kBusy;
                if (Flags.AbortLoops || nextFile_ >= files_.size()) {
                    state_ = kFinish;
                    break;
                }
                NextFile();
                break;
            case kFinish:
                Finish();
                break;
            default:
                break;
        }
    } catch (...) {
        // The folder's remaining entries are skipped; the loader still ends,
        // so that its parent and the fill go on.
        if (context_.report) context_.report(ClassError(" TimerLoadFav_Timer"));
        Finish();
    }
}

void cLoadFavInTreeView::ListSubFolders() {
    if (!folder_) RaiseError(91, "cLoadFavInTreeView");
    subFolders_.clear();
    for (std::string& name : ListFolder(folder_->path, IsFolderEntry, context_.pump))
        subFolders_.push_back({name, AsciiUpper(name)});
    if (subFolders_.empty()) {
        state_ = kListFiles;
        return;
    }
    // The upper-case key makes the order ignore case: "apple" comes before "Banana", where plain
    // byte order would put "Banana" first.
    SelectionSort<Entry>(subFolders_, [](const Entry& e) -> const std::string& { return e.key; },
                         [this] { Pump(); });
    nextSubFolder_ = 0;
    state_ = kNextFolder;
}

void cLoadFavInTreeView::NextSubFolder() {
    if (nextSubFolder_ >= subFolders_.size()) {
        state_ = kListFiles;
        return;
    }
    const Entry& entry = subFolders_[nextSubFolder_];
    const std::string path = folder_->path + "/" + entry.name;
    lastNode_ = tree_->Add(parent_, "", entry.name, "Folder-Closed3");
    tree_->SetSourceFile(lastNode_, path);
    const std::optional<FolderObject> sub = OpenFolder(path);
    const auto onPath = [&](const FolderObject& f) { return sub && f.dev == sub->dev && f.ino == sub->ino; };
    // Compares with this folder and the ones above it by device and inode. With A holding B and B
    // holding a link to A, the link matches A and stays closed.
    const bool loop = sub && (onPath(*folder_) || std::any_of(ancestors_.begin(), ancestors_.end(), onPath));
    // The first loader has no ancestors, so its own folder is the root; deeper loaders find the
    // root at the front of the list they were given.
    const std::string& root = ancestors_.empty() ? folder_->path : ancestors_.front().path;
    if (!sub || loop || LeadsOutOf(path, root)) {
        // A link back to a folder being loaded (or a folder gone meanwhile)
        // keeps its node but is not entered: the fill would never end. Nor
        // is a link that leads out of the Favorites folder.
        ++nextSubFolder_;
        state_ = kNextFolder;
        return;
    }
    std::vector<FolderObject> path_ = ancestors_;
    path_.push_back(*folder_);
    child_ = std::make_unique<cLoadFavInTreeView>(context_, std::move(path_));
    child_->cust_Folder(*sub);
    child_->cust_TV(tree_);
    child_->cust_NodeIndex(lastNode_);
    // Comes last, as the child was created busy and ticks pass it by until this line.
    child_->cust_State(kStart);
    state_ = kWaitChild;
}

void cLoadFavInTreeView::ListFiles() {
    if (!folder_) RaiseError(91, "cLoadFavInTreeView");
    files_.clear();
    // The key drops leading blanks because the node's text drops them too, so " Zoo" sorts under
    // Z, as it is shown.
    for (std::string& name : ListFolder(folder_->path, [](const std::string& p) { return !IsFolderEntry(p); },
                                        context_.pump))
        files_.push_back({name, AsciiUpper(LTrim(name))});
    if (files_.empty()) {
        state_ = kFinish;
        return;
    }
    SelectionSort<Entry>(files_, [](const Entry& e) -> const std::string& { return e.key; }, [this] { Pump(); });
    nextFile_ = 0;
    state_ = kNextFile;
}

void cLoadFavInTreeView::NextFile() {
    const std::string name = files_[nextFile_].name;
    // Index and state move on first, so that HandleFile can return early for a skipped file and
    // the next tick goes on with the following one.
    ++nextFile_;
    state_ = kNextFile;
    HandleFile(name);
}

void cLoadFavInTreeView::HandleFile(const std::string& name) {
    const std::string path = folder_->path + "/" + name;
    if (!ReadFavoriteFile(path, record_, context_.report)) return;
    displayName_ = name;
    if (platform::AsciiLower(name) == "desktop.ini") displayName_ = BaseName(folder_->path);
    const std::string type = FileTypeOf(displayName_).value_or("");
    if (type == "url")
        displayName_ = displayName_.substr(0, displayName_.size() - 4);
    else if (type == "lnk")
        return;
    lastNode_ = tree_->Add(parent_, "", LTrim(displayName_), "TBL");
    tree_->SetTag(lastNode_, record_.URL);
    tree_->SetSourceFile(lastNode_, path);
    ChooseIcon(lastNode_, record_);
}

bool cLoadFavInTreeView::EnsureFavIcons() {
    std::error_code ec;
    if (std::filesystem::is_directory(context_.favIconsFolder, ec)) return true;
    std::filesystem::create_directories(context_.favIconsFolder, ec);
    return !ec;
}

// Order of choice: no icon entry means a cached icon looked up by the page's host; a web address
// is looked up by the icon's own host; a file on disk is used directly if it exists, and otherwise
// the page's host is tried.
void cLoadFavInTreeView::ChooseIcon(NodeIndex node, FavoriteRecord& record) {
    if (record.IconFile.empty()) return checkLocalIconFile(record, node);
    const bool http = platform::AsciiLower(record.IconFile).find("http") != std::string::npos;
    if (http && record.IconFile.find('/') != std::string::npos) {
        // url_ is shared by the favourites of this loader, so the host of the one before is
        // cleared first.
        url_.HostHame("");
        // Without an icon cache the favourite keeps its picture; the folder goes on.
        if (!url_.CrackUrl(record.IconFile) || !EnsureFavIcons()) return;
        const std::string cached = SiteIconFile(context_.favIconsFolder, url_.HostHame());
        std::error_code ec;
        if (!cached.empty() && std::filesystem::exists(cached, ec)) {
            record.IconFile = cached;
            subAddIconImage(node, record);
        }
        return;
    }
    if (http) return checkLocalIconFile(record, node);
    std::error_code ec;
    const auto status = std::filesystem::status(record.IconFile, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        subAddIconImage(node, record);
    else
        checkLocalIconFile(record, node);
}

void cLoadFavInTreeView::checkLocalIconFile(FavoriteRecord& record, NodeIndex node) {
    try {
        url_.HostHame("");
        if (!url_.CrackUrl(record.URL)) {
            record.IconFile.clear();
            return;
        }
        if (!EnsureFavIcons()) RaiseError(75, "cLoadFavInTreeView");  // path/file access error
        const std::string cached = SiteIconFile(context_.favIconsFolder, url_.HostHame());
        std::error_code ec;
        if (!cached.empty() && std::filesystem::exists(cached, ec)) {
            record.IconFile = cached;
            subAddIconImage(node, record);
        } else {
            record.IconFile.clear();
        }
    } catch (...) {
        if (context_.report) context_.report(ClassError("checkLocalIconFile"));
    }
}

void cLoadFavInTreeView::subAddIconImage(NodeIndex node, FavoriteRecord& record) {
    std::string type;
    try {
        type = FileTypeOf(record.IconFile).value_or("");
    } catch (...) {
        if (context_.report) context_.report(ClassError("subAddIconImage"));
        return;
    }
    try {
        if (type == "ico") {
            // The image list is keyed by file path, so favourites that share a site icon load it
            // once.
            if (!context_.images->Has(record.IconFile)) {
                wxImage picture;
                const IconLoad loaded = LoadIconFile(record.IconFile, picture);
                // A refused copy in the site-icon cache goes; a file of the user's stays.
                if (loaded == IconLoad::Refused && !context_.favIconsFolder.empty() &&
                    record.IconFile.rfind(context_.favIconsFolder + "/", 0) == 0)
                    ::unlink(record.IconFile.c_str());
                if (loaded != IconLoad::Loaded) return;
                context_.images->Add(record.IconFile, picture);
            }
            tree_->SetImage(node, record.IconFile);
        } else if (type == "exe" || type == "dll") {
            // Programs here carry no icon resources: none is ever extracted.
            tree_->SetImage(node, "TBL");
        }
    } catch (...) {
        // The node keeps its picture.
    }
}

// Action 9 is what the parent waits for in state 14. State 4 makes later ticks do nothing, because
// this loader stays registered until its owner destroys it. Also reached after an error, so a
// waiting parent is released then too.
void cLoadFavInTreeView::Finish() {
    subFolders_.clear();
    files_.clear();
    folder_.reset();
    child_.reset();
    action_ = 9;
    state_ = kBusy;
}

}  // namespace tabrelle::favorites
