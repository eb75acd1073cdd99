/*
 * Downloads the icon of a web page's site and stores it as a file named after the host.
 * FetchSiteIcon derives the address with IconTargetOf, has Inet fetch it through libcurl while the
 * caller's pump keeps running, checks the reply, then writes a temporary file and renames it into
 * place. A failure at any of these steps gives an empty string. An Inet carries one transfer at a
 * time, tracked by busy_, and Inet1 hands out one shared instance.
 */
#include "app/mainwindow/favicon.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

namespace tabrelle::favicon {

namespace fs = std::filesystem;

// The host becomes a file name, so path separators, a leading dot and ".." must not get through.
// An IPv6 literal is refused too, for its brackets and colons.
bool IconFileHost(const std::string& host) {
    if (host.empty() || host[0] == '.' || host.find("..") != std::string::npos || host.size() > 253) return false;
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-')) return false;
    return true;
}

// An ICO file starts with two zero bytes and passes; an HTML page starting "<!" fails on its
// nonzero second byte.
bool KeepIconReply(long status, const std::vector<std::uint8_t>& body) {
    if (status != 200 || body.size() < 2) return false;
    // Below 0x80 and from 0xA0 on, a byte's ANSI character is the same
    // UTF-16 character; 0x80-0x9F map elsewhere.
    return body[1] == 0 && (body[0] < 0x80 || body[0] >= 0xA0);
}

namespace {

size_t Collect(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<std::vector<std::uint8_t>*>(user);
    const size_t bytes = size * n;
    // Returning a count other than the bytes offered makes libcurl abort the transfer. A body of
    // exactly kMaxBytes is still accepted.
    if (body->size() + bytes > Inet::kMaxBytes) return 0;  // too big: the transfer fails
    body->insert(body->end(), data, data + bytes);
    return bytes;
}

struct CurlEasy {
    CURL* h = curl_easy_init();
    ~CurlEasy() {
        if (h) curl_easy_cleanup(h);
    }
};
struct CurlMulti {
    CURLM* h = curl_multi_init();
    ~CurlMulti() {
        if (h) curl_multi_cleanup(h);
    }
};
struct CurlURL {
    CURLU* h = curl_url();
    ~CurlURL() {
        if (h) curl_url_cleanup(h);
    }
    // Copies the text before freeing libcurl's buffer. A part the URL lacks comes back empty,
    // which IconTargetOf relies on for the port.
    std::string Part(CURLUPart part, unsigned flags = 0) {
        char* v = nullptr;
        if (curl_url_get(h, part, &v, flags) != CURLUE_OK || !v) return {};
        std::string s(v);
        curl_free(v);
        return s;
    }
};

}  // namespace

Inet::Reply Inet::OpenURL(const std::string& url, const std::function<void()>& pump) {
    Reply r;
    // Covers a call made from inside pump while the first transfer is still running.
    if (busy_) return r;
    busy_ = true;
    // Clears busy_ on every return path, and also if pump throws.
    struct Done {
        bool& b;
        ~Done() { b = false; }
    } done{busy_};
    static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!init) return r;
    CurlEasy easy;
    CurlMulti multi;
    if (!easy.h || !multi.h) return r;
    curl_easy_setopt(easy.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: it comes back with its 3xx status, which KeepIconReply refuses.
    curl_easy_setopt(easy.h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy.h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBytes));
    curl_easy_setopt(easy.h, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy.h, CURLOPT_WRITEDATA, &r.body);
    curl_multi_add_handle(multi.h, easy.h);
    int running = 1;
    CURLcode result = CURLE_OK;
    while (running) {
        if (curl_multi_perform(multi.h, &running) != CURLM_OK) break;
        if (!running) break;
        // Waits at most 10 ms, so pump gets its turn even when the network is silent.
        curl_multi_poll(multi.h, nullptr, 0, 10, nullptr);
        if (pump) pump();
    }
    int left = 0;
    // Must happen before the handle is removed, since libcurl drops its pending message then.
    while (CURLMsg* m = curl_multi_info_read(multi.h, &left))
        if (m->msg == CURLMSG_DONE) result = m->data.result;
    curl_multi_remove_handle(multi.h, easy.h);
    // After a curl_multi_perform error result may still be CURLE_OK, so running is tested as well.
    // Clearing the body keeps partial data from the caller.
    if (running || result != CURLE_OK) {
        r.body.clear();
        return r;
    }
    curl_easy_getinfo(easy.h, CURLINFO_RESPONSE_CODE, &r.status);
    // Means the transfer completed, whatever the HTTP status: a 404 also sets it.
    r.ok = true;
    return r;
}

Inet& Inet1() {
    static Inet inet;
    return inet;
}

bool IconTargetOf(const std::string& pageURL, IconTarget& target) {
    CurlURL u;
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, pageURL.c_str(), 0) != CURLUE_OK) return false;
    const std::string scheme = u.Part(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return false;
    std::string host = u.Part(CURLUPART_HOST);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!IconFileHost(host)) return false;
    const std::string port = u.Part(CURLUPART_PORT);
    target.host = host;
    target.fetchURL = scheme + "://" + host + (port.empty() ? "" : ":" + port) + "/favicon.ico";
    return true;
}

std::string FetchSiteIcon(Inet& inet, const std::string& pageURL, const std::string& folder,
                          const std::function<void()>& pump) {
    IconTarget t;
    if (!IconTargetOf(pageURL, t)) return {};
    if (inet.StillExecuting()) return {};
    Inet::Reply reply = inet.OpenURL(t.fetchURL, pump);
    if (!reply.ok || !KeepIconReply(reply.status, reply.body)) return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Tests the folder itself, because create_directories also returns false when it already
    // exists.
    if (!fs::is_directory(folder, ec)) return {};
    const fs::path target = fs::path(folder) / (t.host + ".ico");
    std::random_device rd;
    // Being in the same folder lets rename replace an old icon in one step. The leading dot cannot
    // clash with an icon's name, as IconFileHost refuses such hosts.
    const fs::path temp = fs::path(folder) / (".icon-" + std::to_string(rd()) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return {};
    size_t done = 0;
    while (done < reply.body.size()) {
        const ssize_t n = ::write(fd, reply.body.data() + done, reply.body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == reply.body.size();
    ::close(fd);
    // Only a completely written file takes the icon's name; otherwise the temporary one is removed
    // and an earlier icon stays.
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return {};
    }
    return target.string();
}

}  // namespace tabrelle::favicon
