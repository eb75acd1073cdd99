// The socket control against real peers on 127.0.0.1 (in a private network
// namespace, so no name look-up leaves the machine).
#include "platform/net/winsock.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns the default main context without blocking, so both the condition and the deadline are
// checked between turns; it sleeps a millisecond when nothing was ready. The condition is tested
// before the clock, so one that already holds succeeds even with no time left. Returns false on
// time-out.
bool Pump(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A one-connection peer on 127.0.0.1 that runs a script in a thread.
class Peer {
public:
    // Binds and listens before the thread starts, so port() is valid once the constructor returns
    // and a client can connect even before accept is reached.
    explicit Peer(std::function<void(int fd)> script) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, script] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    // Shutting the listener down wakes a thread still waiting in accept; it gets a negative
    // descriptor and skips the script. A script already running is waited for, so the locals it
    // refers to must outlive the Peer.
    ~Peer() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Reads byte by byte so that nothing past the blank line is taken from the socket. If the stream
// ends or fails first, it returns what came so far.
std::string ReadUntilBlankLine(int fd) {
    std::string got;
    char c;
    while (got.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) got += c;
    return got;
}

// Records the events with the state the control showed in each.
struct Recorder {
    net::Winsock sock;
    std::string log;
    std::string data;
    bool ended = false;
    // When set, it replaces the default reading: the bytes stay unread unless the function takes
    // them itself.
    std::function<void(std::int32_t)> onData;

    Recorder() {
        sock.SetEvents({
            [this] {
                log += "Connect(" + std::to_string(sock.State()) + ")";
                // The scripts wait for this blank line before they answer or close, so no data can
                // arrive ahead of Connect.
                sock.SendData("GET / HTTP/1.1\r\n\r\n");
            },
            [this](std::int32_t n) {
                log += "Data(" + std::to_string(sock.State()) + ")";
                if (onData) return onData(n);
                auto bytes = sock.GetData(n);
                data.append(bytes.begin(), bytes.end());
            },
            [this] {
                log += "Close(" + std::to_string(sock.State()) + ")";
                ended = true;
            },
            [this](std::int32_t number, const std::string& text) {
                log += "Error(" + std::to_string(number) + "," + std::to_string(sock.State()) + ")";
                EXPECT_EQ(text, net::ErrorDescription(number));
                ended = true;
            },
        });
    }
};

TEST(Winsock, ConnectsSendsReceivesAndSeesTheClose) {
    std::string request;
    Peer peer([&](int fd) {
        request = ReadUntilBlankLine(fd);
        ::write(fd, "hello ", 6);
        // Gives the first piece time to arrive alone, so the text may come in two events and has
        // to be joined.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::write(fd, "world", 5);
    });
    Recorder r;
    EXPECT_EQ(r.sock.State(), net::sckClosed);
    r.sock.LocalPort(0);
    r.sock.Connect("localhost", peer.port());
    // Connect changes the state before it returns; no turn of the main loop has run yet.
    EXPECT_EQ(r.sock.State(), net::sckResolvingHost);
    EXPECT_EQ(r.sock.RemotePort(), peer.port());
    // The states a display timer would see, in order, without repeats.
    std::vector<int> seen{r.sock.State()};
    ASSERT_TRUE(Pump([&] {
        // Sampled between turns, so a state that comes and goes within one turn is missed. The
        // check below therefore accepts gaps.
        if (r.sock.State() != seen.back()) seen.push_back(r.sock.State());
        return r.ended;
    }));
    const std::vector<int> order{net::sckResolvingHost, net::sckHostResolved, net::sckConnecting, net::sckConnected,
                                 net::sckClosing};
    auto at = order.begin();
    for (int s : seen) {
        // Each search starts at the previous match, so states may be skipped but not go back: 4,
        // 7, 8 passes, while in 4, 7, 6 the search for 6 runs off the end.
        at = std::find(at, order.end(), s);
        ASSERT_NE(at, order.end()) << "state " << s << " out of order";
    }
    EXPECT_EQ(seen.front(), net::sckResolvingHost);
    EXPECT_EQ(seen.back(), net::sckClosing);
    EXPECT_EQ(request, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(r.data, "hello world");
    // Compares just the two ends of the log, since the number of Data events between them depends
    // on how the bytes arrive.
    EXPECT_EQ(r.log.substr(0, 10), "Connect(7)");
    EXPECT_EQ(r.log.substr(r.log.size() - 8), "Close(8)");
    // The peer's close leaves the control in sckClosing; it takes a call to Close to reach
    // sckClosed.
    EXPECT_EQ(r.sock.State(), net::sckClosing);
    r.sock.Close();
    EXPECT_EQ(r.sock.State(), net::sckClosed);
}

TEST(Winsock, BytesAnnouncedBeforeTheCloseStayReadable) {
    Peer peer([&](int fd) {
        ReadUntilBlankLine(fd);
        ::write(fd, "all of it", 9);
    });
    Recorder r;
    // The handler lets pending events run before it reads, as the windows do.
    r.onData = [&](std::int32_t n) {
        // The peer closes right after its 9 bytes, so these turns can meet the end of the stream
        // while the bytes are still unread. The bytes must survive that, and the Close event must
        // wait until this handler returns.
        for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
        auto bytes = r.sock.GetData(n);
        r.data.append(bytes.begin(), bytes.end());
    };
    r.sock.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(Pump([&] { return r.ended; }));
    EXPECT_EQ(r.data, "all of it");
    EXPECT_EQ(r.log.substr(r.log.size() - 8), "Close(8)");  // and the close comes after the data
}

TEST(Winsock, ClosingInAHandlerEndsTheEvents) {
    Peer peer([&](int fd) {
        ReadUntilBlankLine(fd);
        for (int i = 0; i < 20; ++i) ::write(fd, "0123456789", 10);
    });
    Recorder r;
    // Closes without reading, with up to 200 bytes received or still on their way.
    r.onData = [&](std::int32_t) { r.sock.Close(); };
    r.sock.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(Pump([&] { return !r.log.empty() && r.log.find("Data") != std::string::npos; }));
    // The condition is never true, so this simply runs the loop for 200 ms to let a late event
    // show itself; the false result is expected.
    Pump([] { return false; }, 200);
    // One Data and nothing after it: closing from our own side raises no Close event either.
    EXPECT_EQ(r.log, "Connect(7)Data(7)");
    EXPECT_EQ(r.sock.State(), net::sckClosed);
    EXPECT_EQ(r.sock.BytesReceived(), 0);
}

TEST(Winsock, ErrorsCarryTheControlsNumbers) {
    // A port nobody listens on.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The system chose this free port and the socket never listened on it, so once it is closed a
    // connection there is refused.
    const int closedPort = ntohs(a.sin_port);
    ::close(fd);

    {
        Recorder r;
        r.sock.Connect("127.0.0.1", closedPort);
        ASSERT_TRUE(Pump([&] { return r.ended; }));
        EXPECT_EQ(r.log, "Error(10061,9)");
        EXPECT_EQ(r.sock.State(), net::sckError);
    }
    {
        Recorder r;
        r.sock.Connect("no-such-host.invalid", 80);
        // Names under .invalid are reserved not to exist; the longer limit leaves room for a slow
        // look-up to fail.
        ASSERT_TRUE(Pump([&] { return r.ended; }, 15000));
        EXPECT_EQ(r.log, "Error(11001,9)");
    }
    {
        // A peer that accepts and says nothing ends at the idle limit.
        Peer peer([&](int fd) {
            ReadUntilBlankLine(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        });
        Recorder r;
        // Two seconds to connect, then 150 ms of silence.
        r.sock.SetTimeouts(2000, 150);
        const auto start = std::chrono::steady_clock::now();
        r.sock.Connect("127.0.0.1", peer.port());
        ASSERT_TRUE(Pump([&] { return r.ended; }));
        EXPECT_EQ(r.log, "Connect(7)Error(10060,9)");
        // The peer holds the connection for 600 ms before closing, so an end within 550 ms must
        // come from the idle limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
    }
    {
        // A reset connection.
        Peer peer([&](int fd) {
            ReadUntilBlankLine(fd);
            ::write(fd, "x", 1);
            // Lingering for zero seconds makes the close that follows the script send a reset
            // instead of an orderly end.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        });
        Recorder r;
        r.onData = [](std::int32_t) {};
        r.sock.Connect("127.0.0.1", peer.port());
        ASSERT_TRUE(Pump([&] { return r.ended; }));
        // Searched for rather than compared whole, because the log may or may not hold a Data
        // event for the single byte before the reset.
        EXPECT_NE(r.log.find("Error(10054,9)"), std::string::npos) << r.log;
    }
}

TEST(Winsock, MethodsInTheWrongStateRaise40006) {
    net::Winsock sock;
    // Turns a raised error into its number, and gives 0 when nothing was raised, so a call that
    // wrongly succeeds fails the comparison.
    auto number = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const net::WinsockError& e) {
            return e.Number;
        }
        return 0;
    };
    EXPECT_EQ(number([&] { sock.SendData("x"); }), net::sckBadState);
    EXPECT_EQ(number([&] { sock.GetData(); }), net::sckBadState);
    // The main loop is not run in this test, so the attempt stays under way and its outcome
    // doesn't matter.
    sock.Connect("127.0.0.1", 9);
    EXPECT_EQ(number([&] { sock.Connect("127.0.0.1", 9); }), net::sckBadState);
    EXPECT_EQ(number([&] { sock.LocalPort(0); }), net::sckBadState);
    sock.Close();
    // Needs the Close above: while an attempt is under way, Connect raises 40006 instead of
    // objecting to port 0.
    EXPECT_EQ(number([&] { sock.Connect("127.0.0.1", 0); }), net::sckInvalidArg);
    // The refused argument started no attempt.
    EXPECT_EQ(sock.State(), net::sckClosed);
}

}  // namespace
