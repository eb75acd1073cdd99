#include <errno.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/asciitext.h"
#include "platform/privatefolder.h"
#include "platform/winui/props.h"

namespace fs = std::filesystem;

namespace winui {
namespace {

// Wire format, little-endian as the machine is: a 16-byte header, then the
// payload. The reply is a status word and a 64-bit value.
constexpr std::uint32_t kMagic = 0x57424C54;  // "TLBW"
constexpr std::uint32_t kGetProp = 1, kCopyData = 2, kClose = 3;
constexpr std::uint32_t kMaxPayload = 16u << 20;

struct Header {
    std::uint32_t magic, type, dwData, length;
};
struct Reply {
    std::uint32_t status;  // 0 handled, 1 no such property, 2 refused
    std::uint32_t pad;
    std::int64_t value;
};

struct Window {
    std::map<std::string, std::intptr_t> props;
    MessageHandler handler;
    GSocketService* service = nullptr;
    std::string socketPath;
    bool isWx = false;
};

std::map<WindowId, Window>& Windows() {
    static std::map<WindowId, Window> w;
    return w;
}

std::set<WindowId>& WxWindows() {
    static std::set<WindowId> s;
    return s;
}

std::string FolderPath() {
    fs::path base;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) base = fs::path(r) / "tabrelle";
    else base = fs::path("/tmp") / ("tabrelle-" + std::to_string(getuid()));
    // Socket paths are limited to 107 bytes; a deep runtime folder falls back
    // to a short private one derived from it.
    if (base.string().size() > 80) {
        auto h = std::hash<std::string>()(base.string()) & 0xFFFFFFFFu;
        char buf[64];
        std::snprintf(buf, sizeof buf, "/tmp/tabrelle-%u-%08zx", static_cast<unsigned>(getuid()), h);
        base = buf;
    }
    return base.string();
}

// --- receiving --------------------------------------------------------------

struct Incoming {
    GSocketConnection* conn = nullptr;
    WindowId window = 0;
    Header header{};
    std::vector<std::uint8_t> payload;
    int senderPid = 0;
    ~Incoming() {
        if (conn) {
            g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
            g_object_unref(conn);
        }
    }
};

void SendReply(std::unique_ptr<Incoming> in, std::uint32_t status, std::int64_t value) {
    Reply r{status, 0, value};
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(in->conn));
    auto* raw = in.release();
    auto* buf = static_cast<Reply*>(g_memdup2(&r, sizeof r));
    g_output_stream_write_all_async(
        out, buf, sizeof r, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* pair = static_cast<std::pair<Incoming*, Reply*>*>(data);
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(src), res, nullptr, nullptr);
            delete pair->first;
            g_free(pair->second);
            delete pair;
        },
        new std::pair<Incoming*, Reply*>(raw, buf));
}

// Runs a window message at the next idle turn, away from the socket callback.
void Deliver(std::unique_ptr<Incoming> in) {
    g_idle_add(
        [](gpointer data) -> gboolean {
            std::unique_ptr<Incoming> msg(static_cast<Incoming*>(data));
            auto it = Windows().find(msg->window);
            if (it == Windows().end()) {
                SendReply(std::move(msg), 2, 0);
                return G_SOURCE_REMOVE;
            }
            WindowMessage m;
            m.msg = msg->header.type == kClose ? WM_CLOSE : WM_COPYDATA;
            m.dwData = msg->header.dwData;
            m.data = std::move(msg->payload);
            m.senderPid = msg->senderPid;
            long result = 0;
            MessageHandler handler = it->second.handler;
            bool isWx = it->second.isWx;
            WindowId id = msg->window;
            // Answer first for WM_CLOSE: closing may end this process.
            if (m.msg == WM_CLOSE) SendReply(std::move(msg), 0, 0);
            if (handler) {
                result = handler(m);
            } else if (m.msg == WM_CLOSE && isWx) {
                reinterpret_cast<wxWindow*>(id)->Close();
            }
            if (msg) SendReply(std::move(msg), 0, result);
            return G_SOURCE_REMOVE;
        },
        in.release());
}

void OnPayload(GObject* src, GAsyncResult* res, gpointer data) {
    std::unique_ptr<Incoming> in(static_cast<Incoming*>(data));
    gsize got = 0;
    if (!g_input_stream_read_all_finish(G_INPUT_STREAM(src), res, &got, nullptr) ||
        got != in->payload.size())
        return;
    if (in->header.type == kGetProp) {
        std::string name(in->payload.begin(), in->payload.end());
        auto it = Windows().find(in->window);
        if (it == Windows().end()) return SendReply(std::move(in), 2, 0);
        auto p = it->second.props.find(platform::AsciiLower(name));
        if (p == it->second.props.end()) return SendReply(std::move(in), 1, 0);
        std::int64_t v = p->second;
        return SendReply(std::move(in), 0, v);
    }
    Deliver(std::move(in));
}

gboolean OnIncoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer userData) {
    auto id = reinterpret_cast<WindowId>(userData);
    // Only peers of the same user are heard.
    GCredentials* cred = g_socket_get_credentials(g_socket_connection_get_socket(conn), nullptr);
    if (!cred) return TRUE;
    uid_t uid = g_credentials_get_unix_user(cred, nullptr);
    pid_t pid = g_credentials_get_unix_pid(cred, nullptr);
    g_object_unref(cred);
    if (uid != getuid()) return TRUE;  // dropped: the connection closes when GIO lets go
    auto* in = new Incoming;
    in->conn = G_SOCKET_CONNECTION(g_object_ref(conn));
    in->window = id;
    in->senderPid = pid;
    GInputStream* is = g_io_stream_get_input_stream(G_IO_STREAM(conn));
    g_input_stream_read_all_async(
        is, &in->header, sizeof(Header), G_PRIORITY_DEFAULT, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* in = static_cast<Incoming*>(data);
            gsize got = 0;
            if (!g_input_stream_read_all_finish(G_INPUT_STREAM(src), res, &got, nullptr) || got != sizeof(Header)) {
                delete in;
                return;
            }
            const Header& h = in->header;
            if (h.magic != kMagic || h.length > kMaxPayload ||
                (h.type != kGetProp && h.type != kCopyData && h.type != kClose)) {
                delete in;
                return;
            }
            in->payload.resize(h.length);
            if (h.length == 0) {
                std::unique_ptr<Incoming> owned(in);
                if (h.type == kGetProp) return SendReply(std::move(owned), 1, 0);
                return Deliver(std::move(owned));
            }
            g_input_stream_read_all_async(G_INPUT_STREAM(src), in->payload.data(), in->payload.size(),
                                          G_PRIORITY_DEFAULT, nullptr, OnPayload, in);
        },
        in);
    return TRUE;
}

bool Listen(WindowId id, Window& w) {
    if (w.service) return true;
    std::string folder = FolderPath();
    if (!platform::EnsurePrivateFolder(folder)) return false;
    static unsigned seq = 0;
    std::string path = folder + "/" + std::to_string(getpid()) + "-" + std::to_string(++seq) + ".sock";
    unlink(path.c_str());
    GSocketAddress* addr = g_unix_socket_address_new(path.c_str());
    GSocketService* service = g_socket_service_new();
    GError* err = nullptr;
    bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service), addr, G_SOCKET_TYPE_STREAM,
                                            G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err);
    g_object_unref(addr);
    if (!ok) {
        g_clear_error(&err);
        g_object_unref(service);
        return false;
    }
    chmod(path.c_str(), 0600);
    g_signal_connect(service, "incoming", G_CALLBACK(OnIncoming), reinterpret_cast<gpointer>(id));
    g_socket_service_start(service);
    w.service = service;
    w.socketPath = path;
    return true;
}

void StopListening(Window& w) {
    if (!w.service) return;
    g_socket_service_stop(w.service);
    g_socket_listener_close(G_SOCKET_LISTENER(w.service));
    g_object_unref(w.service);
    w.service = nullptr;
    unlink(w.socketPath.c_str());
    w.socketPath.clear();
}

// --- sending ----------------------------------------------------------------

class ClientSocket {
public:
    ~ClientSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // 0 connected; otherwise the errno of connect.
    int connect(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return errno;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (path.size() >= sizeof a.sun_path) return ENAMETOOLONG;
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return errno;
        ucred cred{};
        socklen_t len = sizeof cred;
        // The listener must be ours too.
        if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return EPERM;
        return 0;
    }
    bool sendAll(const void* p, size_t n, int timeoutMs) { return transfer(const_cast<void*>(p), n, timeoutMs, true); }
    bool recvAll(void* p, size_t n, int timeoutMs) { return transfer(p, n, timeoutMs, false); }

private:
    bool transfer(void* p, size_t n, int timeoutMs, bool out) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        auto* b = static_cast<char*>(p);
        while (n) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) return false;
            pollfd pfd{fd_, static_cast<short>(out ? POLLOUT : POLLIN), 0};
            int pr = ::poll(&pfd, 1, left);
            if (pr < 0 && errno == EINTR) continue;
            if (pr <= 0) return false;
            ssize_t k = out ? ::send(fd_, b, n, MSG_NOSIGNAL) : ::recv(fd_, b, n, 0);
            if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (k <= 0) return false;
            b += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    }
    int fd_ = -1;
};

// One request and its reply; false when the peer could not be reached.
bool Request(const std::string& path, std::uint32_t type, std::uint32_t dwData, const std::vector<std::uint8_t>& payload,
             Reply* reply, int timeoutMs, int* connectErr = nullptr) {
    if (payload.size() > kMaxPayload) return false;
    ClientSocket s;
    int err = s.connect(path);
    if (connectErr) *connectErr = err;
    if (err) return false;
    Header h{kMagic, type, dwData, static_cast<std::uint32_t>(payload.size())};
    if (!s.sendAll(&h, sizeof h, timeoutMs)) return false;
    if (!payload.empty() && !s.sendAll(payload.data(), payload.size(), timeoutMs)) return false;
    return s.recvAll(reply, sizeof *reply, timeoutMs);
}

}  // namespace

WindowId IdOf(wxWindow* window) {
    auto id = reinterpret_cast<WindowId>(window);
    if (window && WxWindows().insert(id).second) {
        window->Bind(wxEVT_DESTROY, [id, window](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == window) {
                ForgetWindow(id);
                WxWindows().erase(id);
            }
            e.Skip();
        });
    }
    return id;
}

bool SetPropA(WindowId window, const std::string& name, std::intptr_t value) {
    if (!window || name.empty()) return false;
    Window& w = Windows()[window];
    w.isWx = WxWindows().count(window) > 0;
    if (!Listen(window, w)) {
        if (w.props.empty() && !w.handler) Windows().erase(window);
        return false;
    }
    w.props[platform::AsciiLower(name)] = value;
    return true;
}

std::intptr_t GetPropA(WindowId window, const std::string& name) {
    auto it = Windows().find(window);
    if (it == Windows().end()) return 0;
    auto p = it->second.props.find(platform::AsciiLower(name));
    return p == it->second.props.end() ? 0 : p->second;
}

std::intptr_t RemovePropA(WindowId window, const std::string& name) {
    auto it = Windows().find(window);
    if (it == Windows().end()) return 0;
    auto p = it->second.props.find(platform::AsciiLower(name));
    if (p == it->second.props.end()) return 0;
    std::intptr_t v = p->second;
    it->second.props.erase(p);
    if (it->second.props.empty()) StopListening(it->second);
    return v;
}

void SetMessageHandler(WindowId window, MessageHandler handler) {
    Window& w = Windows()[window];
    w.isWx = WxWindows().count(window) > 0;
    w.handler = std::move(handler);
}

void ForgetWindow(WindowId window) {
    auto it = Windows().find(window);
    if (it == Windows().end()) return;
    StopListening(it->second);
    Windows().erase(it);
}

std::string RuntimeFolder() { return FolderPath(); }

namespace {
// When the process started, in clock ticks since boot (0 when unknown).
unsigned long long StartTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: fields count from the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}
}  // namespace

std::vector<PeerWindow> FindWindowWithProp(const std::string& name, std::intptr_t value) {
    std::vector<PeerWindow> found;
    std::string folder = FolderPath();
    if (!platform::EnsurePrivateFolder(folder)) return found;
    std::error_code ec;
    std::string mine = std::to_string(getpid()) + "-";
    std::vector<std::uint8_t> payload(name.begin(), name.end());
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string file = entry.path().filename().string();
        if (file.size() < 6 || file.substr(file.size() - 5) != ".sock") continue;
        if (file.rfind(mine, 0) == 0) continue;  // our own windows
        int pid = std::atoi(file.c_str());
        Reply r{};
        int err = 0;
        if (!Request(entry.path().string(), kGetProp, 0, payload, &r, 2000, &err)) {
            // Nobody listens any more: the process died without cleaning up.
            if (err == ECONNREFUSED || (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH))
                fs::remove(entry.path(), ec);
            continue;
        }
        if (r.status == 0 && r.value == static_cast<std::int64_t>(value)) found.push_back({pid, entry.path().string()});
    }
    // The folder lists in no useful order; the top of the window stack
    // stands for the instance the user started last.
    std::vector<std::pair<unsigned long long, PeerWindow>> byAge;
    for (auto& p : found) byAge.emplace_back(StartTicks(p.pid), std::move(p));
    std::stable_sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second.pid > b.second.pid;
    });
    found.clear();
    for (auto& [ticks, p] : byAge) found.push_back(std::move(p));
    return found;
}

bool SendCopyData(const PeerWindow& target, std::uint32_t dwData, const std::vector<std::uint8_t>& bytes, long* result,
                  int timeoutMs) {
    Reply r{};
    if (!Request(target.socketPath, kCopyData, dwData, bytes, &r, timeoutMs) || r.status != 0) return false;
    if (result) *result = static_cast<long>(r.value);
    return true;
}

bool PostClose(const PeerWindow& target, int timeoutMs) {
    Reply r{};
    return Request(target.socketPath, kClose, 0, {}, &r, timeoutMs) && r.status == 0;
}

}  // namespace winui
