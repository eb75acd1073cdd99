/*
 * Derives a local file name from an image's URL and copies a file to a target that must not exist
 * yet. SaveNameFor chains the name steps: last path segment, percent decoding, bracket removal,
 * then replacement of characters a name cannot hold. FileExists is only an early answer, since
 * CopyExclusive makes its own check when it creates the target.
 */
#include "app/mainwindow/slideshow_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tabrelle::slideshow {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass, so "%2541" becomes "%41" and no further. A '%' without two hex digits after
// it stays as it is.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Length of a cut of s at most max bytes long that ends on a UTF-8 boundary.
std::size_t Utf8Cut(const std::string& s, std::size_t max) {
    if (s.size() <= max) return s.size();
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

// The query and fragment go first, because a slash in them would be taken for a path separator. A
// URL with no path, or one ending in a slash, gives an empty name.
std::string LastPathSegment(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const std::size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    const std::size_t last = path.rfind('/');
    // Decoding comes after the split, so an encoded slash stays inside the name: "a%2Fb.png"
    // becomes "a/b.png", and SafeFileName turns that into "a_b.png".
    return PercentDecode(last == std::string::npos ? path : path.substr(last + 1));
}

// Removes the first bracket pair with its content: "pic[1].jpg" becomes "pic.jpg".
std::string StripCacheBracket(const std::string& name) {
    const std::size_t open = name.find('[');
    if (open == std::string::npos) return name;
    const std::size_t close = name.find(']', open);
    if (close == std::string::npos) return name;
    return name.substr(0, open) + name.substr(close + 1);
}

std::string ExtensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    // A leading dot marks a hidden file, not an extension, so ".abc" gives "".
    if (dot == std::string::npos || dot == 0) return "";
    return file.substr(dot);
}

std::string SafeFileName(const std::string& name, const std::string& extension) {
    std::string safe;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        safe += (c == '/' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    // The extension argument is used only here, when the URL yields no usable name.
    if (safe.empty() || safe == "." || safe == "..") safe = "image" + extension;
    if (safe.size() > 255) {
        std::string ext = ExtensionOf(safe);
        if (ext.size() > 32) ext.clear();
        // The limit counts bytes: a longer ASCII name ending in ".jpeg" keeps its first 250 bytes
        // plus those 5. An extension over 32 bytes is dropped and cut like the rest.
        safe = safe.substr(0, Utf8Cut(safe, 255 - ext.size())) + ext;
    }
    return safe;
}

std::string SaveNameFor(const std::string& url, const std::string& cachedCopy) {
    const std::string ext = ExtensionOf(cachedCopy);
    return SafeFileName(StripCacheBracket(LastPathSegment(url)), ext);
}

bool FolderUsable(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return false;
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string JoinTarget(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing, just as O_EXCL refuses
    // it below.
    return ::lstat(path.c_str(), &st) == 0;
}

// Returns 0 on success and leaves description alone; otherwise it returns a code and fills in the
// system's error text.
int CopyExclusive(const std::string& source, const std::string& target, std::string& description) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        description = std::strerror(errno);
        return 53;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(in);
        description = std::strerror(err);
        return err == EEXIST ? 58 : (err == ENOENT || err == ENOTDIR) ? 76 : 75;
    }
    char buffer[65536];
    int failure = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            // write may take fewer bytes than asked, so the loop goes on from done until the block
            // is out.
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                failure = errno;
                break;
            }
            done += w;
        }
        if (failure) break;
    }
    ::close(in);
    // A delayed write error may surface only at close, so it counts as a failure, but an earlier
    // error is kept.
    if (::close(out) != 0 && !failure) failure = errno;
    // O_EXCL guarantees that this call created the target, so removing the partial copy cannot
    // delete an older file.
    if (failure) {
        ::unlink(target.c_str());
        description = std::strerror(failure);
        return 75;
    }
    return 0;
}

}  // namespace tabrelle::slideshow
