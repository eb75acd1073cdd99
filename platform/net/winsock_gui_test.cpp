// The socket control under the toolkit's main loop, with handlers that let
// pending events run (as the windows' handlers do) and a display timer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/timer.h>

#include <chrono>
#include <thread>

#include "platform/net/winsock.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/pump.h"

namespace {

// A peer thread answers one request with numbered lines while the handlers pump the toolkit's loop
// themselves. Were an event delivered inside another handler, depth would reach 2 and text could
// be appended out of turn, so the test compares both the deepest nesting and the whole text.
TEST(WinsockUnderTheToolkit, HandlersThatLetEventsRunSeeEveryByteInOrder) {
    testsupport::EnsureWxApp();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, so the system picks a free one; getsockname writes it
    // back into a, where Connect reads it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::string sent;
    for (int i = 0; i < 400; ++i) sent += "line " + std::to_string(i) + "\n";
    std::thread peer([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char c;
        std::string got;
        while (got.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) got += c;
        // The 400 lines make 3490 bytes: seven writes, the last of 490. The pauses spread them
        // over time, giving events a chance to overlap.
        for (std::size_t at = 0; at < sent.size(); at += 500) {
            ::write(fd, sent.data() + at, std::min<std::size_t>(500, sent.size() - at));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(fd);
    });

    net::Winsock sock;
    std::string received, order;
    int depth = 0, deepest = 0, ticks = 0;
    bool ended = false;
    // Counts the handler being entered, so handlers that run one after another leave deepest at 1.
    auto enter = [&] { deepest = std::max(deepest, ++depth); };
    sock.SetEvents({
        [&] {
            enter();
            order += 'C';
            winui::DoEvents();
            sock.SendData("GET / HTTP/1.1\r\n\r\n");
            --depth;
        },
        [&](std::int32_t n) {
            enter();
            order += 'D';
            winui::DoEvents();  // other events run here; this socket's wait their turn
            auto bytes = sock.GetData(n);
            received.append(bytes.begin(), bytes.end());
            --depth;
        },
        [&] {
            enter();
            order += 'X';
            ended = true;
            --depth;
        },
        [&](std::int32_t, const std::string& text) {
            ADD_FAILURE() << text;
            // Ends the wait at once instead of letting it run out its ten seconds.
            ended = true;
        },
    });
    wxTimer display;
    display.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        (void)sock.State();
    });
    display.Start(5);
    sock.Connect("127.0.0.1", ntohs(a.sin_port));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ended; }, 10000));
    display.Stop();
    // The thread uses the listener and the locals captured by reference, so it must finish before
    // they go.
    peer.join();
    ::close(listener);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(order.front(), 'C');
    EXPECT_EQ(order.back(), 'X');
    // Shows that the timer still got its turns while the socket was busy.
    EXPECT_GT(ticks, 0);
}

}  // namespace
