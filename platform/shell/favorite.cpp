/*
 * Saves a web address as an Internet shortcut file in a tree of favorite folders. A title is
 * turned into a usable file name, a dialog lets the user change it and pick a folder, and the
 * answer is cleaned and checked again before the file is written through a temporary one. The
 * dialog and the replace question come in as hooks, so the saving steps run without depending on
 * the toolkit; AddFavorite supplies the interactive hooks.
 */
#include "platform/shell/favorite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/shell/specialfolders.h"
#include "platform/winui/prompter.h"

namespace shell {

namespace fs = std::filesystem;

// Builds a single file name: control characters, slashes and spaces become one space per run, and
// blanks at both ends and leading dots go. For example " a/b  c " gives "a b c", and "..x" gives
// "x". The result can be empty, as for "...", so callers need a fallback.
std::string SafeFavoriteName(const std::string& title) {
    std::string s;
    s.reserve(title.size());
    for (unsigned char c : title) {
        const bool blank = c < 0x20 || c == 0x7f || c == '/' || c == ' ';
        if (blank) {
            if (!s.empty() && s.back() != ' ') s += ' ';
        } else {
            s += static_cast<char>(c);
        }
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t lead = 0;
    while (lead < s.size() && (s[lead] == '.' || s[lead] == ' ')) ++lead;
    s.erase(0, lead);
    if (s.size() > kMaxFavoriteNameBytes) {
        // If the byte at the limit continues a character, the cut moves back to that character's
        // first byte and drops it whole: a three-byte character starting one byte before the limit
        // is removed entirely.
        size_t cut = kMaxFavoriteNameBytes;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s.erase(cut);
        while (!s.empty() && s.back() == ' ') s.pop_back();
    }
    return s;
}

std::string InternetShortcutText(const std::string& url) {
    // Line breaks and zero bytes are dropped so that the address cannot end its line early and add
    // further lines to the file.
    std::string one;
    for (char c : url)
        if (c != '\r' && c != '\n' && c != '\0') one += c;
    return "[InternetShortcut]\r\nURL=" + one + "\r\n";
}

std::vector<std::string> FavoriteFolders(const std::string& root) {
    // The empty string stands for the root itself and sorts first. It is the sole result when the
    // root cannot be read.
    std::vector<std::string> out{""};
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string leaf = p.filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // A hidden folder is left out together with everything below it.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
        out.push_back(fs::relative(p, root, ec).string());
        // Depth is 0 for direct children of the root, so folders down to the sixteenth level are
        // listed and deeper ones are not entered.
        if (it.depth() >= 15) it.disable_recursion_pending();
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// The chosen folder must stay under root: no "..", not absolute.
bool SafeRelativeFolder(const std::string& folder) {
    if (folder.empty()) return true;
    const fs::path p(folder);
    if (p.is_absolute()) return false;
    // Whole path parts are compared, so "a/../b" is refused while "a..b" passes.
    for (const auto& part : p)
        if (part == ".." || part == ".") return false;
    return true;
}

// The temporary file sits in the target's folder so that the rename stays on one file system and
// replaces an existing target in one step. The finished file keeps the 0600 mode given here.
bool WriteThroughTemp(const fs::path& target, const std::string& bytes) {
    std::random_device rd;
    const fs::path temp = target.parent_path() / (".fav-" + std::to_string(rd()) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Leaving early keeps done below the full size, which the check after the loop treats as
        // failure.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Data is synced before the rename, so the final name is not given to contents that failed to
    // reach the disk.
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// When empty, AddFavorite uses the toolkit dialog; setting an empty function brings that one back.
std::function<bool(FavoriteChoice&)> g_dialog;

// The toolkit dialog: a name and a folder of the tree.
bool ShowFavoriteDialog(FavoriteChoice& choice, wxWindow* owner) {
    wxDialog dlg(owner, wxID_ANY, "Add Favorite");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dlg, wxID_ANY, "&Name:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* name = new wxTextCtrl(&dlg, wxID_ANY, wxString::FromUTF8(choice.name), wxDefaultPosition, wxSize(320, -1));
    sizer->Add(name, 0, wxEXPAND | wxALL, 10);
    sizer->Add(new wxStaticText(&dlg, wxID_ANY, "Create &in:"), 0, wxLEFT | wxRIGHT, 10);
    auto* folder = new wxChoice(&dlg, wxID_ANY);
    int selected = 0;
    for (size_t i = 0; i < choice.folders.size(); ++i) {
        // Items are added in the order of choice.folders, so the selected index later maps
        // straight back to a folder.
        folder->Append(choice.folders[i].empty() ? wxString("Favorites") : wxString::FromUTF8(choice.folders[i]));
        if (choice.folders[i] == choice.folder) selected = static_cast<int>(i);
    }
    if (!choice.folders.empty()) folder->SetSelection(selected);
    sizer->Add(folder, 0, wxEXPAND | wxALL, 10);
    sizer->Add(dlg.CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    dlg.SetSizerAndFit(sizer);
    dlg.CentreOnParent();
    if (dlg.ShowModal() != wxID_OK) return false;
    choice.name = name->GetValue().utf8_string();
    const int sel = folder->GetSelection();
    if (sel >= 0 && static_cast<size_t>(sel) < choice.folders.size()) choice.folder = choice.folders[static_cast<size_t>(sel)];
    return true;
}

}  // namespace

AddFavoriteResult AddFavoriteTo(const std::string& root, const std::string& url, const std::string& title,
                                const AddFavoriteHooks& hooks, std::string* path) {
    std::error_code ec;
    // An error here is not reported at once; a root that is still missing fails the directory
    // check further down.
    fs::create_directories(root, ec);
    FavoriteChoice choice;
    choice.name = SafeFavoriteName(title);
    if (choice.name.empty()) choice.name = SafeFavoriteName(url);
    choice.folders = FavoriteFolders(root);
    // A missing dialog hook counts as a cancel, and so does a missing replace hook when the name
    // is taken.
    if (!hooks.dialog || !hooks.dialog(choice)) return AddFavoriteResult::Cancelled;
    // What the user typed is made safe as well.
    std::string name = SafeFavoriteName(choice.name);
    // The user may have cleared the name or typed only dots and slashes, so the address is tried
    // next and then a fixed word.
    if (name.empty()) name = SafeFavoriteName(url);
    if (name.empty()) name = "Favorite";
    if (!SafeRelativeFolder(choice.folder)) return AddFavoriteResult::Failed;
    const fs::path dir = choice.folder.empty() ? fs::path(root) : fs::path(root) / choice.folder;
    if (!fs::is_directory(dir, ec)) return AddFavoriteResult::Failed;
    const fs::path target = dir / (name + ".url");
    // Looks at the entry itself without following a link, so a dangling link also counts as taken
    // and leads to the question.
    if (fs::exists(fs::symlink_status(target, ec))) {
        if (!hooks.askReplace || !hooks.askReplace(name)) return AddFavoriteResult::Cancelled;
    }
    if (!WriteThroughTemp(target, InternetShortcutText(url))) return AddFavoriteResult::Failed;
    if (path) *path = target.string();
    return AddFavoriteResult::Added;
}

void SetAddFavoriteDialog(std::function<bool(FavoriteChoice&)> dialog) { g_dialog = std::move(dialog); }

AddFavoriteResult AddFavorite(const std::string& url, const std::string& title, wxWindow* owner) {
    AddFavoriteHooks hooks;
    // A dialog set through SetAddFavoriteDialog takes precedence and is not given the owner
    // window.
    hooks.dialog = g_dialog ? g_dialog : [owner](FavoriteChoice& c) { return ShowFavoriteDialog(c, owner); };
    hooks.askReplace = [](const std::string& name) {
        return winui::MsgBox("A favorite named \"" + name + "\" already exists. Replace it?",
                             winui::vbYesNo | winui::vbQuestion, "Add Favorite") == winui::vbYes;
    };
    return AddFavoriteTo(SpecialFolderPath(6), url, title, hooks);
}

}  // namespace shell
