// The sending side of the window-message channel: finding other processes'
// windows by property and sending them messages. It needs neither the
// toolkit nor a main loop, so a start can hand over before bringing either up.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/privatefolder.h"
#include "platform/winui/props.h"
#include "platform/winui/props_wire.h"

namespace fs = std::filesystem;

namespace winui {
namespace wire {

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

}  // namespace wire

namespace {

using namespace wire;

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

std::string RuntimeFolder() { return wire::FolderPath(); }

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
