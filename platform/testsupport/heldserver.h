#pragma once
// A server on 127.0.0.1 for window tests that holds each request until the
// test answers it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>

namespace testsupport {

// A second server on 127.0.0.1 that holds each request until the test
// answers it: a followed link's new document cannot replace the clicked one
// while the test still reads what the click left.
class HeldServer {
public:
    HeldServer() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 8) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("held server did not start");
        port_ = ntohs(a.sin_port);
    }
    ~HeldServer() {
        for (auto& c : conns_) close(c.first);
        if (listen_ >= 0) close(listen_);
    }
    HeldServer(const HeldServer&) = delete;
    HeldServer& operator=(const HeldServer&) = delete;
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // The request line of a request that has come in whole (the engine may
    // also open connections it sends nothing on); "" while none has.
    std::string Take() {
        for (int fd; (fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) conns_[fd];
        for (auto& [fd, data] : conns_) {
            char buf[4096];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(n));
            if (fd != held_ && data.find("\r\n\r\n") != std::string::npos) {
                held_ = fd;
                return data.substr(0, data.find("\r\n"));
            }
        }
        return "";
    }
    // Answers the held request with a page and closes its connection.
    void Answer(const std::string& body) {
        const std::string r = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        for (size_t at = 0; at < r.size();) {
            ssize_t n = write(held_, r.data() + at, r.size() - at);
            if (n > 0) at += static_cast<size_t>(n);
        }
        close(held_);
        conns_.erase(held_);
        held_ = -1;
    }

private:
    int listen_ = -1;
    int port_ = 0;
    int held_ = -1;
    std::map<int, std::string> conns_;
};

}  // namespace testsupport
