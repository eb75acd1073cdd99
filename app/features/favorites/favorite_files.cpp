/*
 * Turns a file of the favourites folder into a FavoriteRecord and works out where a site's icon is
 * kept. ReadFavoriteFile picks the way by the file's type: shortcuts and folder descriptions are
 * read whole and parsed, programs are only checked to exist, web pages are passed over. The
 * parsers find their markers through InStr and cut the values out with ValueAt, both counting
 * positions from 1. They raise on a broken file; ReadFavoriteFile catches that and falls back to
 * the path as the URL. No state is kept between calls.
 */
#include "app/features/favorites/favorite_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "app/foundation/conversions.h"
#include "platform/asciitext.h"
#include "platform/shell/shell.h"

namespace tabrelle::favorites {
namespace {

// Text positions were 16-bit: a marker or line end found past this
// character makes the file unreadable.
constexpr std::size_t kLastPosition = 32767;

// 1-based position of what (ignoring ASCII case) at or after start; 0 when absent.
std::size_t InStr(std::size_t start, const std::string& text, const std::string& what) {
    // Lowering ASCII letters keeps the length, so a position found in the copy holds for the
    // original text too.
    const std::string hay = platform::AsciiLower(text), needle = platform::AsciiLower(what);
    if (start == 0) start = 1;
    // One past the last character is still a legal start; anything beyond it would be outside the
    // string for find.
    if (start > hay.size() + 1) return 0;
    const std::size_t at = hay.find(needle, start - 1);
    if (at == std::string::npos) return 0;
    // find counts from 0, so 32766 is the last offset accepted; offset 32767 would be position
    // 32768 and raises.
    if (at + 1 > kLastPosition) RaiseError(kErrOverflow);
    return at + 1;
}

// lineEnd lets a caller tell a complete line from one cut off by the end of the text.
struct Value {
    std::string text;
    bool lineEnd = false;  // a line end followed it
};

// The value after a marker found at pos, to the next line end searched from
// one character after the marker. Line ends are CR LF or, in files written
// here, a lone LF.
Value ValueAt(const std::string& text, std::size_t pos, const std::string& marker) {
    // With "URL=ab\r\n" and pos 1, from is 5 and the LF is at 8; the CR at 7 moves stop to 7, and
    // the two characters "ab" remain.
    const std::size_t from = pos + marker.size();  // 1-based start of the value
    const std::size_t end = InStr(pos + 1, text, "\n");
    Value v;
    if (end == 0) {
        v.text = from <= text.size() ? text.substr(from - 1) : std::string();
        return v;
    }
    v.lineEnd = true;
    std::size_t stop = end;  // 1-based position of the LF
    // The test against from keeps the look-back inside the value: for an empty value before a lone
    // LF, the character before it belongs to the marker.
    if (stop > from && text[stop - 2] == '\r') --stop;
    v.text = stop > from ? text.substr(from - 1, stop - from) : std::string();
    return v;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The size is fixed once by fstat; bytes appended to the file during the read are left out. On
// failure the string is empty, not half filled.
bool ReadSmallRegularFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    // Non-blocking, so that opening a FIFO never waits for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st{};
    // Kind and size are asked of the open descriptor, so they describe the very file that is read
    // even if the path is replaced meanwhile.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxFavoriteFileBytes;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0) {
                ok = false;
                break;
            }
            // The file became shorter after fstat; the resize below then cuts off the unfilled
            // rest.
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

// A path that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part is dropped first, so a dot in a folder's name does not count. ".url" gives
// "url", "name." gives an empty type and "a.b/readme" gives none.
std::optional<std::string> FileTypeOf(const std::string& name) {
    const std::string base = BaseName(name);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string::npos) return std::nullopt;
    return platform::AsciiLower(base.substr(dot + 1));
}

// All later markers are searched from the section's position on, so lines before the section are
// ignored and the order of the lines after it is free.
bool ParseInternetShortcut(const std::string& text, FavoriteRecord& record) {
    const std::size_t section = InStr(1, text, "[InternetShortcut]");
    if (section == 0) RaiseError(kErrInvalidCall, "cLoadFavInTreeView");
    const std::size_t url = InStr(section, text, "URL=");
    if (url == 0) return false;
    record.URL = ValueAt(text, url, "URL=").text;
    const std::size_t index = InStr(section, text, "IconIndex=");
    // Without an index the icon file is not looked at, and the record keeps its defaults.
    if (index == 0) return true;
    record.IconIndex = CIntText(ValueAt(text, index, "IconIndex=").text);
    const std::size_t file = InStr(section, text, "IconFile=");
    if (file != 0) record.IconFile = ValueAt(text, file, "IconFile=").text;
    return true;
}

bool ParseFolderDescription(const std::string& text, const std::string& path, FavoriteRecord& record) {
    // This must be tried before "URL=", because a search for "URL=" would also hit the end of
    // "CDFURL=".
    if (const std::size_t cdf = InStr(1, text, "CDFURL=")) {
        const Value v = ValueAt(text, cdf, "CDFURL=");
        if (!v.lineEnd) return false;
        record.URL = v.text;
    } else {
        const std::size_t url = InStr(1, text, "URL=");
        if (url == 0) return false;
        const Value v = ValueAt(text, url, "URL=");
        const std::size_t slash = path.find_last_of('/');
        if (!v.lineEnd || slash == std::string::npos) return false;
        // The value is taken relative to the description's own folder: "index.htm" in
        // "/fav/sub/desktop.ini" becomes "/fav/sub/index.htm".
        record.URL = path.substr(0, slash + 1) + v.text;
    }
    // An unfinished IconFile line merely leaves the icon out, while an unfinished Icon line
    // rejects the whole description.
    if (const std::size_t file = InStr(1, text, "IconFile=")) {
        const Value v = ValueAt(text, file, "IconFile=");
        if (v.lineEnd) record.IconFile = v.text;
    } else if (const std::size_t icon = InStr(1, text, "Icon=")) {
        const Value v = ValueAt(text, icon, "Icon=");
        if (!v.lineEnd) return false;
        record.IconFile = v.text;
    }
    return true;
}

// The record is reset first, so nothing of an earlier file stays in it. A false result can still
// carry a URL, namely the path, when reading or parsing raised.
bool ReadFavoriteFile(const std::string& path, FavoriteRecord& record, const ErrorReport& report) {
    record = FavoriteRecord{};
    const std::optional<std::string> type = FileTypeOf(path);
    if (!type || *type == "htm" || *type == "html") return false;
    try {
        if (*type == "url" || *type == "ini") {
            std::string text;
            // The raise is caught in this same function and serves as the jump to the fallback
            // below.
            if (!ReadSmallRegularFile(path, text)) RaiseError(75, "cLoadFavInTreeView");  // path/file access error
            return *type == "url" ? ParseInternetShortcut(text, record) : ParseFolderDescription(text, path, record);
        }
        if (*type == "lnk" || *type == "exe") {
            // Only a real file can be a program; its contents are not needed.
            if (!IsRegularFile(path)) RaiseError(75, "cLoadFavInTreeView");
            record.URL = path;
            return true;
        }
    } catch (...) {
        record.URL = path;
        return false;
    }
    if (report) report("Unexpected File Extension type in cLoadFavInTreeView.  File name is " + path);
    return false;
}

// Neither "/" nor two dots in a row pass, so a host put into a file name can't lead out of the
// icon folder. The unsigned char matters: isalnum is undefined for negative values.
bool IsPlainHostName(const std::string& host) {
    if (host.empty() || host.front() == '.' || host == "..") return false;
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':')) return false;
    return host.find("..") == std::string::npos;
}

std::string SiteIconFile(const std::string& folder, const std::string& host) {
    if (!IsPlainHostName(host)) return "";
    return folder + "/" + host + ".ico";
}

// The choice is made anew on each call, so it follows the environment and the folder's permissions
// at that moment.
std::string DefaultFavIconsFolder() {
    const std::string program = shell::ProgramFolder();
    if (access(program.c_str(), W_OK) == 0) return program + "/FavIcons";
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is ignored like an unset one, and the default under HOME is used.
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/tabrelle/FavIcons";
}

}  // namespace tabrelle::favorites
