#include "app/dialogs/pagestats/pagestats_net.h"

#include <curl/curl.h>
#include <gio/gio.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>

#include "app/dialogs/pagestats/pagestats_text.h"
#include "app/foundation/CWinInet_URL.h"
#include "platform/winui/pump.h"

namespace tabrelle::pagestats {

namespace {
constexpr std::size_t kHeaderCap = 64 * 1024;

struct Head {
    std::string lines;
    bool tooLong = false;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* h = static_cast<Head*>(user);
    const size_t n = size * count;
    if (h->lines.size() + n > kHeaderCap) {
        h->tooLong = true;
        return 0;
    }
    h->lines.append(data, n);
    return n;
}

// Header lines as a transfer control gives them: CR LF line ends, without
// the empty line that ends the header.
std::string HeaderText(const std::string& raw) {
    std::string out, line;
    for (std::size_t at = 0; at < raw.size();) {
        std::size_t end = raw.find('\n', at);
        if (end == std::string::npos) end = raw.size();
        line = raw.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        if (line.empty()) continue;
        out += line + "\r\n";
    }
    return out;
}

struct Transfer {
    CURLM* multi = nullptr;
    bool done = false;
    CURLcode code = CURLE_OK;
    guint source = 0;  // the timer driving it, while it is scheduled
};

void Step(Transfer* t) {
    int running = 0;
    curl_multi_perform(t->multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(t->multi, &left)) {
        if (m->msg == CURLMSG_DONE) {
            t->code = m->data.result;
            t->done = true;
        }
    }
}

gboolean Tick(gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    Step(t);
    if (!t->done) return G_SOURCE_CONTINUE;
    t->source = 0;
    return G_SOURCE_REMOVE;
}
}  // namespace

HeadResult FetchHeaders(const std::string& url, int limitMs) {
    HeadResult r;
    CURL* easy = curl_easy_init();
    if (!easy) return r;
    Head head;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limitMs));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &head);
    Transfer t;
    t.multi = curl_multi_init();
    curl_multi_add_handle(t.multi, easy);
    // Driven from the main loop, so the window stays alive meanwhile; the
    // transfer's own time limit ends it, and the wait a little after.
    t.source = g_timeout_add(5, &Tick, &t);
    Step(&t);
    winui::WaitEnd end = winui::WaitUntil([&] { return t.done; }, limitMs + 1000);
    // A transfer finished by the first step leaves its timer scheduled, and
    // the timer must not outlive the transfer it points at.
    if (t.source) g_source_remove(t.source);
    curl_multi_remove_handle(t.multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(t.multi);
    r.timedOut = (t.done && t.code == CURLE_OPERATION_TIMEDOUT) || end == winui::WaitEnd::TimedOut;
    r.ok = t.done && t.code == CURLE_OK && !head.tooLong;
    if (r.ok) r.headers = HeaderText(head.lines);
    return r;
}

namespace {
struct Lookup {
    std::string host;
    std::atomic<bool> done{false};
    bool ok = false;
    std::string bytes, name;
};

void LookupWork(GTask* task, gpointer, gpointer data, GCancellable*) {
    Lookup& l = **static_cast<std::shared_ptr<Lookup>*>(data);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    if (getaddrinfo(l.host.c_str(), nullptr, &hints, &res) == 0 && res) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
        l.bytes.assign(reinterpret_cast<const char*>(&in->sin_addr), 4);
        l.name = res->ai_canonname ? res->ai_canonname : l.host;
        l.ok = true;
        freeaddrinfo(res);
    }
    g_task_return_boolean(task, TRUE);
}

void LookupDone(GObject*, GAsyncResult* result, gpointer) {
    // Wakes the waiting loop; the work's own record says it is done.
    auto* l = static_cast<std::shared_ptr<Lookup>*>(g_task_get_task_data(G_TASK(result)));
    (*l)->done.store(true);
}
}  // namespace

HostAddress ResolveHost(const std::string& host, int limitMs) {
    HostAddress a;
    if (host.empty()) return a;
    auto l = std::make_shared<Lookup>();
    l->host = host;
    // The system's resolver with the official name, on GIO's worker threads;
    // a look-up that outlives the wait keeps its own record.
    GTask* task = g_task_new(nullptr, nullptr, &LookupDone, nullptr);
    g_task_set_task_data(task, new std::shared_ptr<Lookup>(l),
                         [](gpointer p) { delete static_cast<std::shared_ptr<Lookup>*>(p); });
    g_task_run_in_thread(task, &LookupWork);
    g_object_unref(task);
    winui::WaitUntil([&] { return l->done.load(); }, limitMs);
    if (!l->done.load() || !l->ok) return a;
    a.ok = true;
    a.bytes = l->bytes;
    a.officialName = l->name;
    return a;
}

std::string GetHostIPAddress(const std::string& url) {
    CWinInet_URL parts;
    try {
        if (!parts.CrackUrl(url)) return "";
    } catch (...) {
        return "";
    }
    HostAddress a = ResolveHost(parts.HostHame(), NetTimeLimitMs);
    if (!a.ok) return "";
    return AddressLines(a.bytes, a.officialName);
}

}  // namespace tabrelle::pagestats
