#pragma once
// Adding a favourite: an Internet-shortcut file "<name>.url" in the user's
// Favorites folder or one of its sub-folders, named and placed by the user
// in a small dialog.
#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace shell {

// A page title made a file name: "/", NUL and other control characters
// become blanks, blanks are squeezed and trimmed, leading dots dropped, at
// most kMaxFavoriteNameBytes bytes (whole UTF-8 characters). "" when nothing
// is left.
inline constexpr std::size_t kMaxFavoriteNameBytes = 120;
std::string SafeFavoriteName(const std::string& title);

// "[InternetShortcut]", "URL=<url>" with CR LF line ends; CR, LF and NUL are
// taken out of the URL, so it stays one line.
std::string InternetShortcutText(const std::string& url);

// The folders of the Favorites tree under root, relative ("" is root itself),
// sorted; hidden folders and links to folders are left out.
std::vector<std::string> FavoriteFolders(const std::string& root);

// What the dialog shows and what the user chose.
struct FavoriteChoice {
    std::string name;                  // proposed, then typed (made safe again)
    std::string folder;                // relative to the Favorites folder
    std::vector<std::string> folders;  // offered
};

enum class AddFavoriteResult { Added, Cancelled, Failed };

// Asks for the name and folder (the dialog, or a test's stand-in), then
// writes root/folder/name.url through a temporary file. An existing favourite
// is replaced only when askReplace answers true. path receives the file written.
struct AddFavoriteHooks {
    std::function<bool(FavoriteChoice&)> dialog;
    std::function<bool(const std::string& name)> askReplace;
};
AddFavoriteResult AddFavoriteTo(const std::string& root, const std::string& url, const std::string& title,
                                const AddFavoriteHooks& hooks, std::string* path = nullptr);

// The menu's command: the program's Favorites folder, the toolkit dialog
// (owner may be null) and the replace question through the prompter.
AddFavoriteResult AddFavorite(const std::string& url, const std::string& title, wxWindow* owner = nullptr);
// Tests put in their own dialog (null: the real one).
void SetAddFavoriteDialog(std::function<bool(FavoriteChoice&)> dialog);

}  // namespace shell
