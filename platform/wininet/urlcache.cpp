#include "platform/wininet/urlcache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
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

// The cache files and their running total, read from the folder once and
// kept up to date as we write and remove, so that a record needs no scan.
// Files removed by others (a wipe) leave the count when their turn to go
// comes.
struct Files {
    std::mutex lock;
    std::string folder;
    struct File {
        fs::file_time_type time;
        std::uint64_t size;
    };
    std::map<fs::path, File> files;
    std::uint64_t total = 0;

    void Scan(const fs::path& dir) {
        files.clear();
        total = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            if (!IsCacheFile(e)) continue;
            File f{e.last_write_time(ec), e.file_size(ec)};
            if (ec) continue;
            total += f.size;
            files[e.path()] = f;
        }
        folder = dir.string();
    }
    void Forget(const fs::path& p) {
        auto it = files.find(p);
        if (it == files.end()) return;
        total -= it->second.size;
        files.erase(it);
    }
    void Note(const fs::path& p, std::uint64_t size) {
        Forget(p);
        files[p] = File{fs::file_time_type::clock::now(), size};
        total += size;
    }
};
Files& CacheFiles() {
    static auto* files = new Files;  // the recorder's thread may use it while the process ends
    return *files;
}

// Removes the oldest files until `incoming` more bytes fit under the cap;
// `keep` (the file being replaced) counts as gone. Called with the lock.
void MakeRoom(Files& state, const fs::path& folder, const fs::path& keep, std::uint64_t incoming) {
    if (state.folder != folder.string()) state.Scan(folder);
    auto kept = state.files.find(keep);
    std::uint64_t others = state.total - (kept == state.files.end() ? 0 : kept->second.size);
    if (others + incoming <= g_limit) return;
    // The oldest go first; one that others removed already (a wipe) just
    // leaves our count.
    std::vector<std::pair<fs::file_time_type, fs::path>> byAge;
    for (auto& [path, f] : state.files)
        if (path != keep) byAge.emplace_back(f.time, path);
    std::sort(byAge.begin(), byAge.end());
    std::error_code ec;
    for (auto& [time, path] : byAge) {
        if (others + incoming <= g_limit) break;
        std::uint64_t size = state.files[path].size;
        fs::remove(path, ec);
        others -= size;
        state.Forget(path);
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
    {
        Files& state = CacheFiles();
        std::lock_guard<std::mutex> hold(state.lock);
        MakeRoom(state, file.parent_path(), file, bytes.size());
        if (!WriteFileAtomically(file, bytes)) {
            state.Forget(file);
            return false;
        }
        state.Note(file, bytes.size());
    }
    FILETIME modified = FileTimeFromUnix(lastModifiedUnix);
    std::string ext = ExtensionOf(url);
    return CommitUrlCacheEntryA(url.c_str(), file.c_str(), nullptr, lastModifiedUnix ? &modified : nullptr,
                                NORMAL_CACHE_ENTRY, headers.empty() ? nullptr : headers.c_str(),
                                static_cast<DWORD>(headers.size()), ext.empty() ? nullptr : ext.c_str(),
                                nullptr) != 0;
}

bool FlushUrlCacheRecords(int timeoutMs);

namespace {

// The recorder's thread and its queue. Made once and never destroyed: the
// thread may still be writing while the process ends.
struct Recorder {
    struct Record {
        std::string url, bytes, headers;
        std::int64_t lastModified;
    };
    std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<Record> queue;
    bool busy = false;
    bool stopping = false;

    Recorder() {
        // The index is opened first, so that the exit hook below runs while
        // what the index keeps is still there; the hook lets the thread
        // finish what it was given and stops it before statics go.
        DWORD size = 0;
        GetUrlCacheEntryInfoA("", nullptr, &size);
        CacheFiles();
        std::thread([this] { Run(); }).detach();
        std::atexit([] {
            FlushUrlCacheRecords(5000);
            Recorder& r = TheRecorder();
            std::lock_guard<std::mutex> hold(r.lock);
            r.stopping = true;
            r.queue.clear();
            r.wake.notify_all();
        });
    }
    static Recorder& TheRecorder();
    void Run() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return !queue.empty() || stopping; });
            if (stopping) return;
            Record r = std::move(queue.front());
            queue.pop_front();
            busy = true;
            hold.unlock();
            RecordUrlCacheEntry(r.url, r.bytes, r.headers, r.lastModified);
            hold.lock();
            busy = false;
            if (queue.empty()) idle.notify_all();
        }
    }
};
Recorder& Recorder::TheRecorder() {
    static auto* recorder = new Recorder;
    return *recorder;
}
Recorder& TheRecorder() { return Recorder::TheRecorder(); }

}  // namespace

void RecordUrlCacheEntryLater(std::string url, std::string bytes, std::string headers, std::int64_t lastModifiedUnix) {
    Recorder& r = TheRecorder();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.stopping) return;  // the process is ending
        r.queue.push_back(Recorder::Record{std::move(url), std::move(bytes), std::move(headers), lastModifiedUnix});
    }
    r.wake.notify_one();
}

bool FlushUrlCacheRecords(int timeoutMs) {
    Recorder& r = TheRecorder();
    std::unique_lock<std::mutex> hold(r.lock);
    return r.idle.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&r] { return r.queue.empty() && !r.busy; });
}

}  // namespace wininet
