#pragma once
// Deleting files and folders as they lie, for the two clean-up programs: a
// symbolic link is removed as a link and never followed, and a folder's
// tree is taken down without leaving it.
#include <string>

namespace cleanup {

enum class ItemKind { Missing, File, Folder, Link, Other };

// What lies at path, without following a link in its last part.
ItemKind Inspect(const std::string& path);

// Deletes a file, link or other non-folder item; "force" also takes an item
// of a folder of ours that refuses the delete (made writable for us first).
// False when the item is still there afterwards or could not be looked at.
bool RemoveItem(const std::string& path, bool force);

// Deletes a real folder with everything in it (links inside go as links).
// Goes on past items that refuse, so as much as possible goes; false when
// the folder is still there.
bool RemoveFolderTree(const std::string& path, bool force);

}  // namespace cleanup
