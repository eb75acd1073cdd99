/*
 * Accepts connections on a loopback port and gives each its own thread, which reads once, sleeps,
 * replies and closes. The constructor returns with the port known and the accepting thread
 * started; the destructor ends that thread but does not wait for replies still sleeping.
 */
#pragma once
// A server on 127.0.0.1 that answers every request with 404 only after a
// delay, so a page holding a picture from it stays loading that long.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

class SlowServer {
public:
    explicit SlowServer(int delayMs) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the zeroed address is 0, so the system picks a free one, and getsockname
        // below reads it back.
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 16);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, delayMs] {
            while (!stop_) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                // The delays overlap: two requests arriving together with a delay of 500 both end
                // after about 500 ms, not 1000. The values are captured by copy because this
                // thread may outlive the server.
                std::thread([c, delayMs] {
                    char buf[2048];
                    (void)!read(c, buf, sizeof buf);
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                    const char reply[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    (void)!write(c, reply, sizeof reply - 1);
                    close(c);
                }).detach();
            }
        });
    }
    ~SlowServer() {
        stop_ = true;
        // Wakes the thread blocked in accept, which then returns, so that join can finish.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
