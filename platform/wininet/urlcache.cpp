#include "platform/wininet/urlcache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/asciitext.h"
#include "platform/wininet/urlfuncs.h"

namespace fs = std::filesystem;

namespace wininet {
namespace {

std::uint64_t g_limit = 50ull * 1024 * 1024;

// The extension of the URL's last path segment: letters and digits only,
// so nothing from the URL can reach the file name but a hash.
std::string ExtensionOf(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    auto slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = last.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = last.substr(dot + 1);
    if (ext.empty() || ext.size() > 8) return {};
    for (char c : ext)
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    return platform::AsciiLower(ext);
}

bool IsCacheFile(const fs::directory_entry& e) {
    if (!e.is_regular_file()) return false;
    std::string name = e.path().filename().string();
    return name.rfind("index.db", 0) != 0 && name[0] != '.';
}

// Removes the oldest files until `incoming` more bytes fit under the cap;
// `keep` (the file being replaced) counts as gone.
void MakeRoom(const fs::path& folder, const fs::path& keep, std::uint64_t incoming) {
    struct File {
        fs::path path;
        fs::file_time_type time;
        std::uint64_t size;
    };
    std::vector<File> files;
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!IsCacheFile(e) || e.path() == keep) continue;
        File f{e.path(), e.last_write_time(ec), e.file_size(ec)};
        if (ec) continue;
        total += f.size;
        files.push_back(std::move(f));
    }
    if (total + incoming <= g_limit) return;
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.time < b.time; });
    for (const File& f : files) {
        if (total + incoming <= g_limit) break;
        if (fs::remove(f.path, ec)) total -= f.size;
    }
}

bool WriteFileAtomically(const fs::path& target, const std::string& bytes) {
    fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

void SetUrlCacheLimit(std::uint64_t bytes) { g_limit = bytes; }
std::uint64_t UrlCacheLimit() { return g_limit; }

std::string UrlCacheFileFor(const std::string& url) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : url) h = (h ^ c) * 1099511628211ull;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    std::string ext = ExtensionOf(url);
    return (fs::path(UrlCacheFolder()) / (ext.empty() ? std::string(name) : std::string(name) + "." + ext)).string();
}

bool RecordUrlCacheEntry(const std::string& url, const std::string& bytes, const std::string& headers,
                         std::int64_t lastModifiedUnix) {
    if (url.empty() || bytes.size() > g_limit) return false;
    fs::path file = UrlCacheFileFor(url);
    MakeRoom(file.parent_path(), file, bytes.size());
    if (!WriteFileAtomically(file, bytes)) return false;
    FILETIME modified = FileTimeFromUnix(lastModifiedUnix);
    std::string ext = ExtensionOf(url);
    return CommitUrlCacheEntryA(url.c_str(), file.c_str(), nullptr, lastModifiedUnix ? &modified : nullptr,
                                NORMAL_CACHE_ENTRY, headers.empty() ? nullptr : headers.c_str(),
                                static_cast<DWORD>(headers.size()), ext.empty() ? nullptr : ext.c_str(),
                                nullptr) != 0;
}

}  // namespace wininet
