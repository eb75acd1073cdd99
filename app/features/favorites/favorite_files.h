#pragma once
// Favourite files: reading a shortcut or folder description into a record,
// and where the cached site icons lie.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tabrelle::favorites {

struct FavoriteRecord {
    std::string URL;
    std::int16_t IconIndex = 0;
    std::string IconFile;
};

// Files larger than this are not read: a favourite file is a few lines.
constexpr std::size_t kMaxFavoriteFileBytes = 1u << 20;

// Reads a regular file of at most kMaxFavoriteFileBytes whole; false for
// anything else (a FIFO, a device, a folder, a huge or unreadable file),
// without ever waiting on it.
bool ReadSmallRegularFile(const std::string& path, std::string& bytes);
bool IsRegularFile(const std::string& path);

// The text after the last dot of the name's last part, lower case; none
// when the name has no dot.
std::optional<std::string> FileTypeOf(const std::string& name);
// The last part of a path.
std::string BaseName(const std::string& path);

// The two formats. Both raise (number and description) when the file is
// unreadable: a missing section, a marker or line end past the 32,767th
// character, an icon index that is no 16-bit number.
bool ParseInternetShortcut(const std::string& text, FavoriteRecord& record);
bool ParseFolderDescription(const std::string& text, const std::string& path, FavoriteRecord& record);

using ErrorReport = std::function<void(const std::string&)>;
// Fills the record from the file; true when it is a favourite. An
// unexpected file type is reported; unreadable files are not.
bool ReadFavoriteFile(const std::string& path, FavoriteRecord& record, const ErrorReport& report);

// A host that may name a file: letters, digits, "-", "_", "." and ":" (an
// address), not empty, not starting with a dot, not "..".
bool IsPlainHostName(const std::string& host);
// folder + "/" + host + ".ico", or "" for a host that is not plain.
std::string SiteIconFile(const std::string& favIconsFolder, const std::string& host);
// The folder FavIcons: in the program folder when that is writable, else
// under $XDG_DATA_HOME/tabrelle (not made here).
std::string DefaultFavIconsFolder();

}  // namespace tabrelle::favorites
