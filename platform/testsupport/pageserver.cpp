/*
 * Gives tests two kinds of server. PythonServer starts python3 on a script and reads the port the
 * script prints. PageServer answers from pages kept in memory: the acceptor thread starts a worker
 * for each connection, the worker's Answer reads one request, Respond builds the complete reply as
 * a string, and the connection is closed. mutex_ guards the pages, the counts, the log and the set
 * of open sockets, which workers and the test share. workers_ has no lock: it belongs to the
 * acceptor until the destructor has joined that thread.
 */
#include "platform/testsupport/pageserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>


namespace testsupport {

PythonServer::PythonServer(const char* code, const std::vector<std::string>& args) {
    // Made before the fork: the child of a threaded process must not allocate.
    std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(code)};
    // These pointers lead into the strings of args, which outlive the exec because the caller
    // holds them through the constructor.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execvp("python3", argv.data());
        // _exit leaves out the exit handlers and stdio buffers copied from the parent, which an
        // ordinary exit would run and flush a second time.
        _exit(127);
    }
    // With the parent's own write end closed, a child that dies without printing ends the read
    // below instead of leaving it waiting.
    close(fds[1]);
    // Child processes of the engine come and go: a signal may cut the read.
    char buf[32] = {};
    ssize_t n;
    do n = read(fds[0], buf, sizeof buf - 1);
    while (n < 0 && errno == EINTR);
    close(fds[0]);
    // One read of at most 31 bytes is taken as the port. No output, a failed fork or text that
    // does not start with a number all give 0.
    port_ = n > 0 ? std::atoi(buf) : 0;
}

PythonServer::~PythonServer() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process this user may
    // signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

namespace {

// Indexed by tm_wday, where 0 is Sunday, and the months below by tm_mon, where 0 is January, so
// the order is part of the meaning.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An HTTP date, whatever the process's locale.
std::string HttpDate(std::time_t t) {
    std::tm tm{};
    // Workers format dates at the same time, so the result goes into a local tm and not into the
    // buffer gmtime shares.
    gmtime_r(&t, &tm);
    char buf[64];
    // Time 0 comes out as Thu, 01 Jan 1970 00:00:00 GMT.
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// -1 when the text is no date of the form HttpDate writes.
std::time_t ParseHttpDate(const std::string& text) {
    char month[4] = {};
    std::tm tm{};
    // The weekday is skipped and does not count towards the six fields. The year is read in full,
    // as 1970, and brought to tm's count from 1900 only once the month is known.
    if (std::sscanf(text.c_str(), "%*3s, %d %3s %d %d:%d:%d", &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        return -1;
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(month, kMonths[m]) == 0) {
            tm.tm_mon = m;
            tm.tm_year -= 1900;
            // timegm takes the fields as UTC; mktime would shift them by the local time zone.
            return timegm(&tm);
        }
    return -1;
}

// A request header's value, its name in any case; "" when absent.
std::string Header(const std::string& request, const std::string& name, bool* present = nullptr) {
    if (present) *present = false;
    // Starting at the first line end leaves out the request line. The text must end with the last
    // header's line break, where the loop stops.
    std::size_t at = request.find("\r\n");
    while (at != std::string::npos && at + 2 < request.size()) {
        const std::size_t begin = at + 2, end = request.find("\r\n", begin);
        const std::string line = request.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const std::size_t colon = line.find(':');
        // Comparing the colon's place with the name's length demands the whole name: Length does
        // not match Content-Length, and a line without a colon matches nothing. The first match
        // wins.
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
            if (present) *present = true;
            const std::size_t v = line.find_first_not_of(" \t", colon + 1);
            return v == std::string::npos ? std::string() : line.substr(v);
        }
        at = end;
    }
    return {};
}

std::string ContentType(const std::string& path) {
    static const std::map<std::string, std::string> types = {
        {"html", "text/html"}, {"htm", "text/html"}, {"txt", "text/plain"}, {"css", "text/css"},
        {"js", "text/javascript"}, {"json", "application/json"}, {"xml", "application/xml"},
        {"gif", "image/gif"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"jpe", "image/jpeg"}, {"bmp", "image/bmp"}, {"ico", "image/vnd.microsoft.icon"}, {"svg", "image/svg+xml"},
        {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"avi", "video/x-msvideo"}, {"mpg", "video/mpeg"},
        {"mpeg", "video/mpeg"}, {"mov", "video/quicktime"}, {"wmv", "video/x-ms-wmv"}, {"wav", "audio/x-wav"},
        {"pdf", "application/pdf"}, {"zip", "application/zip"}, {"exe", "application/x-msdos-program"},
        {"c", "text/x-csrc"}, {"p", "text/x-pascal"}, {"xyz", "chemical/x-xyz"}, {"gz", "application/gzip"}};
    const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    // The dot must lie in the last segment and not open it: docs/a.CSS is text/css, while
    // docs/.css and a.b/c have no extension and get the fallback type.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        std::string ext = path.substr(dot + 1);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto it = types.find(ext); it != types.end()) return it->second;
    }
    return "application/octet-stream";
}

int FromHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The page a request's path names: no query or fragment, percent escapes
// decoded, no empty, "." or ".." segments.
std::string PageName(std::string path) {
    // The query is cut before decoding, so an escaped question mark stays part of the name. For
    // example /a%20b/./c/../d.htm?x becomes a b/d.htm.
    path = path.substr(0, path.find('?'));
    path = path.substr(0, path.find('#'));
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // An escape counts only with two hex digits after it; a cut-off %4 or a %zz is kept as it
        // stands.
        if (path[i] == '%' && i + 2 < path.size() && FromHex(path[i + 1]) >= 0 && FromHex(path[i + 2]) >= 0) {
            decoded += static_cast<char>(FromHex(path[i + 1]) * 16 + FromHex(path[i + 2]));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at <= decoded.size()) {
        std::size_t end = decoded.find('/', at);
        if (end == std::string::npos) end = decoded.size();
        const std::string w = decoded.substr(at, end - at);
        // Segments are split after decoding, so an escaped .. steps back too. At the top there is
        // nothing to step back from and it is dropped.
        if (w == "..") {
            if (!words.empty()) words.pop_back();
        } else if (!w.empty() && w != ".") {
            words.push_back(w);
        }
        at = end + 1;
    }
    std::string name;
    for (const auto& w : words) name += (name.empty() ? "" : "/") + w;
    return name;
}

// Leaves the header block open: the caller adds its own headers and the blank line that ends them.
std::string Status(int code, const std::string& reason) {
    return "HTTP/1.0 " + std::to_string(code) + " " + reason + "\r\nServer: tabrelle-test\r\nDate: " +
           HttpDate(std::time(nullptr)) + "\r\n";
}

std::string Error(int code, const std::string& reason, const std::string& message, const std::string& explanation,
                  bool head) {
    const std::string body = "<!DOCTYPE HTML>\n<html lang=\"en\">\n    <head>\n        <meta charset=\"utf-8\">\n"
                             "        <title>Error response</title>\n    </head>\n    <body>\n"
                             "        <h1>Error response</h1>\n        <p>Error code: " +
                             std::to_string(code) + "</p>\n        <p>Message: " + message +
                             ".</p>\n        <p>Error code explanation: " + std::to_string(code) + " - " +
                             explanation + ".</p>\n    </body>\n</html>\n";
    // A HEAD reply keeps the length the body would have and leaves out the body itself.
    return Status(code, reason) + "Connection: close\r\nContent-Type: text/html;charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + (head ? std::string() : body);
}

void WriteAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        // If the client has already gone, MSG_NOSIGNAL turns the signal that would end the test
        // process into an error, and the rest of the reply is dropped.
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace

PageServer::PageServer() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is left at 0 for bind, so the system picks a free one, and getsockname tells which.
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 64) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        // A constructor that throws gets no destructor call, so the socket has to be closed here.
        if (listen_ >= 0) close(listen_);
        throw std::runtime_error("page server did not start");
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

PageServer::~PageServer() {
    (void)!write(wake_[1], "x", 1);
    // After this join no connection or worker is added, so the loops below reach all that remain.
    acceptor_.join();
    {
        // An engine may hold a connection open without asking anything.
        std::lock_guard<std::mutex> lock(mutex_);
        // The worker still owns the socket and closes it itself; shutdown only ends its wait for
        // more data.
        for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    // The lock is released by now, because each worker takes it once more to leave open_.
    for (auto& w : workers_) w.thread.join();
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
}

void PageServer::Accept() {
    for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake byte is left unread; the destructor writes it only to end this loop.
        if (p[1].revents) return;
        const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Threads whose connection is done are joined as new ones come.
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (*it->done) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The socket is listed before its worker starts, so the worker's erase cannot come first
        // and leave a stale number behind.
        open_.insert(fd);
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back(Worker{std::thread([this, fd, done] {
                                      Answer(fd);
                                      *done = true;
                                  }),
                                  done});
    }
}

void PageServer::Answer(int fd) {
    std::string request;
    char buf[4096];
    std::size_t end;
    // Reads up to the blank line after the headers. A minute of silence, a closed connection or 1
    // MiB without that line ends the loop, and the connection is then closed unanswered.
    while ((end = request.find("\r\n\r\n")) == std::string::npos && request.size() < (1u << 20)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    if (end != std::string::npos) {
        // A body is read before the answer, so that closing sends no reset.
        const long body = std::atol(Header(request.substr(0, end + 2), "Content-Length").c_str());
        // Part of the body may have come with the headers: with end at 200 and 260 bytes read, 260
        // - 200 - 4 = 56 are here already. The body is only counted, not kept, and no
        // Content-Length means nothing to wait for.
        std::size_t have = request.size() - end - 4;
        while (body > 0 && have < static_cast<std::size_t>(body) && have < (1u << 24)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
        }
        // The text passed on keeps the last header's line break but not the blank line, which is
        // the form Header expects.
        WriteAll(fd, Respond(request.substr(0, end + 2)));
        shutdown(fd, SHUT_WR);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing and closing under one lock matters: once closed, the number may be given to a new
    // connection, whose entry must not be the one erased.
    open_.erase(fd);
    close(fd);
}

std::string PageServer::Respond(const std::string& request) {
    const std::string line = request.substr(0, request.find("\r\n"));
    // For GET /a HTTP/1.1 the spaces are at 3 and 6, so the target is the 2 characters from 4. A
    // line with fewer than two spaces is answered with 400.
    const std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1)
        return Error(400, "Bad Request", "Bad request syntax", "Bad request syntax or unsupported method", false);
    const std::string method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (method != "GET" && method != "HEAD")
        return Error(501, "Unsupported method ('" + method + "')", "Unsupported method ('" + method + "')",
                     "Server does not support this operation", false);
    const bool head = method == "HEAD";
    // Held until the reply is built, since the iterators into pages_ are used while a test may
    // call Add. Requests refused above do not reach the log.
    std::lock_guard<std::mutex> lock(mutex_);
    log_ += target + "\n";
    // Each request for such a target raises its own number, shown in title and body. The reply may
    // be cached for an hour, so a repeated number tells a cached copy from a new fetch.
    if (target.rfind("/counted/", 0) == 0) {
        const int n = ++counts_[target];
        const std::string body = "<html><head><title>" + std::to_string(n) + "</title></head><body>" +
                                 std::to_string(n) + "</body></html>";
        return Status(200, "OK") + "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nCache-Control: max-age=3600\r\n\r\n" + (head ? std::string() : body);
    }
    const std::string path = target.substr(0, target.find_first_of("?#"));
    std::string name = PageName(target);
    bool folder = name.empty();
    if (!folder && !pages_.count(name)) {
        // A folder exists only through the pages under it: with a/b.htm stored, asking for a finds
        // that page first from a/ on. The slash keeps a.htm, which sorts before it, from counting.
        auto next = pages_.lower_bound(name + "/");
        folder = next != pages_.end() && next->first.rfind(name + "/", 0) == 0;
    }
    if (folder) {
        // Relative links in a folder's page resolve correctly only if its address ends in a slash.
        // The query is kept: /docs?x=1 is sent on to /docs/?x=1.
        if (path.empty() || path.back() != '/') {
            const std::string moved = path + "/" + target.substr(path.size());
            return Status(301, "Moved Permanently") + "Location: " + moved + "\r\nContent-Length: 0\r\n\r\n";
        }
        const std::string prefix = name.empty() ? std::string() : name + "/";
        if (pages_.count(prefix + "index.html")) {
            name = prefix + "index.html";
        } else if (pages_.count(prefix + "index.htm")) {
            name = prefix + "index.htm";
        } else {
            // The set sorts the listing and names a subfolder once however many pages it holds:
            // under docs/, the page docs/img/a.png is listed as img/.
            std::set<std::string> entries;
            for (auto it = pages_.lower_bound(prefix); it != pages_.end() && it->first.rfind(prefix, 0) == 0; ++it) {
                const std::string rest = it->first.substr(prefix.size());
                const std::size_t slash = rest.find('/');
                entries.insert(slash == std::string::npos ? rest : rest.substr(0, slash + 1));
            }
            std::string body = "<!DOCTYPE HTML>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                               "<title>Directory listing for " + path + "</title>\n</head>\n<body>\n"
                               "<h1>Directory listing for " + path + "</h1>\n<hr>\n<ul>\n";
            for (const auto& e : entries) body += "<li><a href=\"" + e + "\">" + e + "</a></li>\n";
            body += "</ul>\n<hr>\n</body>\n</html>\n";
            return Status(200, "OK") + "Content-type: text/html; charset=utf-8\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + (head ? std::string() : body);
        }
    }
    auto it = pages_.find(name);
    // PageName drops a trailing slash, so /a.htm/ would find a.htm; a slash after a plain page
    // gives 404 instead.
    if (it == pages_.end() || (!folder && !path.empty() && path.back() == '/'))
        return Error(404, "File not found", "File not found", "Nothing matches the given URI", head);
    bool hasIms = false, hasInm = false;
    const std::string ims = Header(request, "If-Modified-Since", &hasIms);
    Header(request, "If-None-Match", &hasInm);
    // If-None-Match takes precedence over the date. No entity tags are sent here, so such a
    // request gets the full page.
    if (hasIms && !hasInm) {
        const std::time_t since = ParseHttpDate(ims);
        // Both times are whole seconds, and an equal one counts as unchanged: for a page of second
        // 1000, 1000 gives 304 and 999 the page. An unreadable date is -1 and is ignored.
        if (since >= 0 && since >= it->second.modified) return Status(304, "Not Modified") + "\r\n";
    }
    return Status(200, "OK") + "Content-type: " + ContentType(name) + "\r\nContent-Length: " +
           std::to_string(it->second.bytes.size()) + "\r\nLast-Modified: " + HttpDate(it->second.modified) +
           "\r\n\r\n" + (head ? std::string() : it->second.bytes);
}

void PageServer::Add(const std::string& name, std::string content) {
    for (auto at = content.find("PORT"); at != std::string::npos; at = content.find("PORT", at))
        content.replace(at, 4, std::to_string(port()));
    std::lock_guard<std::mutex> lock(mutex_);
    // The name takes the same form Respond looks up, so /a/b.htm and a/b.htm are one page. Adding
    // it again replaces the content and renews its modification time.
    pages_[PageName(name)] = Page{std::move(content), std::time(nullptr)};
}

std::string PageServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::string PageServer::RequestLog() const {
    // Workers may be appending meanwhile, so the caller gets a copy made under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

}  // namespace testsupport
