// The exchange against a scripted server on 127.0.0.1:80, in a private
// network namespace: it records each request and answers as told (split,
// delayed, chunked, cut short or silent).
#include "app/features/http/http_exchange.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "app/foundation/CWinInet_URL.h"

using namespace tabrelle::http;
using namespace std::chrono_literals;

namespace {

// Turns the default GLib context on this thread until done() holds, or returns false after ms
// milliseconds. Socket events are handled inside these turns, so nothing moves in an exchange
// unless a test pumps. The turns do not block, and the short sleep comes in when no event was
// ready.
bool Pump(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A write may take just a part, so the loop goes on from at. An error ends it without a report,
// and the test then sees whatever the exchange made of the shorter reply.
void WriteAll(int fd, const std::string& s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

// Answers each connection on 127.0.0.1:80 with the current script.
class ScriptedServer {
public:
    using Script = std::function<void(int fd)>;

    // A failed bind or listen is kept in ok_ for SetUp to assert. The thread starts even so, but
    // accept then fails on a socket that does not listen and Run returns at once.
    ScriptedServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 8) == 0;
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedServer() {
        // The flag is set first, then the shutdown wakes an accept that is blocking the thread.
        // Without that wake-up the join below would wait for a connection.
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    bool ok() const { return ok_; }
    void SetScript(Script s) {
        std::lock_guard<std::mutex> l(m_);
        script_ = std::move(s);
    }
    std::string LastRequest() {
        std::lock_guard<std::mutex> l(m_);
        return request_;
    }

private:
    // Serves one connection at a time on the server's thread; a second one waits in the listen
    // queue until the script returns. The close after the script is also what ends a reply that
    // has no length.
    void Run() {
        while (!stop_) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Read byte by byte, so that reading stops exactly at the blank line that ends the
            // request's header.
            std::string got;
            char c;
            while (got.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) got += c;
            Script s;
            {
                // The script is copied under the lock and run outside it, so SetScript and
                // LastRequest do not wait for a script that sleeps. The request is stored before
                // the script answers, so a test that has seen the reply finds its own request.
                std::lock_guard<std::mutex> l(m_);
                request_ = got;
                s = script_;
            }
            if (s) s(fd);
            ::close(fd);
        }
    }
    int listen_ = -1;
    bool ok_ = false;
    // Written by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> stop_{false};
    std::mutex m_;
    Script script_;
    std::string request_;
    std::thread thread_;
};

// Built on first use and shared by the tests, so port 80 is bound once per run and the thread is
// joined at program exit.
ScriptedServer& Server() {
    static ScriptedServer s;
    return s;
}

// A window that records what the exchange tells it.
struct Window : ExchangeListener {
    bool takeBody = true;
    bool ended = false;
    int headers = 0, progress = 0;
    std::string body, failure, scheme, realm;
    std::int16_t authStatus = 0;
    Failure::Kind failureKind = Failure::Reply;
    std::int32_t failureNumber = -1;

    bool OnHeader(const ReplyReader&) override {
        ++headers;
        // After a refused header the exchange closes the socket and calls nothing more, so the end
        // has to be noted here.
        if (!takeBody) ended = true;
        return takeBody;
    }
    void OnAuthenticate(const std::string& s, std::int16_t status, const std::string& r) override {
        scheme = s, authStatus = status, realm = r, ended = true;
    }
    void OnProgress(const ReplyReader&) override { ++progress; }
    void OnBody(std::vector<std::uint8_t>& b) override {
        body.assign(b.begin(), b.end());
        ended = true;
    }
    void OnFailure(const Failure& f) override {
        failure = f.description, failureKind = f.kind, failureNumber = f.number, ended = true;
    }
};

class Exchange : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a missing port shows as one
    // clear message.
    void SetUp() override { ASSERT_TRUE(Server().ok()) << "port 80 needs the private network namespace"; }

    // Runs one exchange for the URL with the server answering `script`.
    void Run(ScriptedServer::Script script, const std::string& url = "http://127.0.0.1/file.bin",
             HttpExchange::Options options = {}) {
        Server().SetScript(std::move(script));
        // Clears what an earlier Run in the same test recorded, since several tests call Run more
        // than once.
        window_ = Window{};
        exchange_ = std::make_unique<HttpExchange>(window_, options);
        tabrelle::CWinInet_URL parts;
        ASSERT_TRUE(parts.CrackUrl(url));
        ASSERT_TRUE(exchange_->Open(parts, "", ""));
        ASSERT_TRUE(Pump([&] { return window_.ended; }));
    }

    // Declared before exchange_, which holds a reference to it, so the exchange is destroyed
    // first.
    Window window_;
    std::unique_ptr<HttpExchange> exchange_;
};

// In the first case the URL's port 8080 is not used and shows neither in the connect nor in the
// Host field, and the fragment "#top" is not sent. The two styles differ in the blank after
// "Authorization:". An empty referrer or authorization leaves its field out.
TEST_F(Exchange, RequestBytesOfBothVariantsAlwaysToPort80) {
    const struct {
        const char* url;
        const char* referrer;
        const char* auth;
        AuthStyle style;
        const char* request;
    } cases[] = {
        {"http://127.0.0.1:8080/img.php?id=3#top", "http://127.0.0.1/page.htm", "Basic dTpw", AuthStyle::NoBlank,
         "GET /img.php?id=3 HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nReferer: http://127.0.0.1/page.htm\r\n"
         "Authorization:Basic dTpw\r\nConnection: Close \r\n\r\n"},
        {"http://localhost/pics/a.gif", "", "Basic abc", AuthStyle::Blank,
         "GET /pics/a.gif HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\nAuthorization: Basic abc\r\n"
         "Connection: Close \r\n\r\n"},
        {"http://127.0.0.1/x.jpg", "", "", AuthStyle::Blank,
         "GET /x.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: Close \r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Server().SetScript([](int fd) { WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"); });
        Window w;
        HttpExchange::Options o;
        o.style = c.style;
        HttpExchange ex(w, o);
        tabrelle::CWinInet_URL parts;
        ASSERT_TRUE(parts.CrackUrl(c.url));
        ASSERT_TRUE(ex.Open(parts, c.referrer, c.auth));
        // No events have run since Open, so the control is still at its first state.
        EXPECT_EQ(ex.wsTimer_Timer(), "Resolving Host");
        ASSERT_TRUE(Pump([&] { return w.ended; }));
        EXPECT_EQ(Server().LastRequest(), c.request);
        EXPECT_EQ(w.body, "ok") << w.failure;
        // With two bytes announced and received, the reader reports Done and Finish closes the
        // socket before OnBody.
        EXPECT_EQ(ex.wsTimer_Timer(), "Closed");
    }
    // A value with a line break is no request at all.
    Window w;
    HttpExchange ex(w, {});
    // The request is refused before any connect, so no server is involved and the socket stays
    // closed.
    EXPECT_FALSE(ex.Open("127.0.0.1", "/a", "http://r/\r\nX-Evil: 1", ""));
    EXPECT_EQ(ex.Winsock1.State(), net::sckClosed);
}

TEST_F(Exchange, HeaderSplitAtEveryByte) {
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 6\r\n\r\nGIF89a";
    // The reply has 69 bytes, 63 of them header, so cut runs from 1 to 68 and both parts hold at
    // least one byte. Cuts 1 to 62 fall inside the header, 63 lies between header and body, and
    // the rest split the body.
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        Run([&](int fd) {
            WriteAll(fd, reply.substr(0, cut));
            // The pause gives the first part time to arrive as a data event of its own.
            std::this_thread::sleep_for(3ms);
            WriteAll(fd, reply.substr(cut));
        });
        EXPECT_EQ(window_.headers, 1);
        EXPECT_EQ(window_.body, "GIF89a");
        // HeaderEnd is the offset of the first body byte, 63 here, wherever the cut fell.
        EXPECT_EQ(exchange_->Reply().HeaderEnd(), reply.size() - 6);
    }
}

TEST_F(Exchange, BodiesWithAndWithoutLength) {
    std::string big(3000000, 'x');
    // A changing letter at each 4096th byte makes a lost or swapped block show up in the
    // comparison.
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i % 26);
    Run([&](int fd) { WriteAll(fd, "HTTP/1.1 200 OK\r\nServer: t\r\n\r\n" + big); });
    // Without a Content-Length the length reads 0 and the body runs until the server closes. At
    // 256 KiB a read, 3000000 bytes take at least 12 reads, hence more than one progress call.
    EXPECT_EQ(exchange_->Reply().Length(), 0);
    EXPECT_TRUE(window_.body == big) << window_.failure;
    EXPECT_GT(window_.progress, 1);

    Run([&](int fd) {
        // Chunk sizes are hexadecimal: 4, 6 and E, which is 14 and covers "in ", two line breaks
        // and "chunks.". Those line breaks are data, so the reader has to go by the count and not
        // by the text.
        WriteAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\nWiki\r\n");
        std::this_thread::sleep_for(5ms);
        WriteAll(fd, "6\r\npedia \r\nE\r\nin \r\n\r\nchunks.\r\n0\r\n\r\n");
    });
    EXPECT_EQ(window_.body, "Wikipedia in \r\n\r\nchunks.");

    HttpExchange::Options small;
    // The announced 5000 bytes are already over this cap, so the reply is refused on its length,
    // and Failed closes the socket.
    small.bodyCap = 1000;
    Run([&](int fd) { WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + big.substr(0, 5000)); },
        "http://127.0.0.1/big", small);
    EXPECT_EQ(window_.failureKind, Failure::Reply);
    EXPECT_EQ(window_.failure, "The announced length of 5000 bytes is more than the 1000 bytes allowed.");
    EXPECT_EQ(exchange_->Winsock1.State(), net::sckClosed);
}

// A window that takes the body as it arrives: each piece in order, none
// held whole, the progress counting what was handed over.
struct Streaming : Window, BodyStream {
    std::string streamed;
    std::size_t pieces = 0, largest = 0;
    bool progressBehind = false;
    bool pumpInside = false;  // lets events run before taking the piece
    void OnBodyPiece(const std::uint8_t* data, std::size_t size) override {
        const std::string piece(reinterpret_cast<const char*>(data), size);
        // Data events raised in these turns find reading_ set and just add to pending_. The outer
        // loop takes their bytes later, which keeps the pieces in order.
        if (pumpInside)
            for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
        streamed += piece;
        ++pieces;
        largest = std::max(largest, size);
    }
    void OnProgress(const ReplyReader& r) override {
        Window::OnProgress(r);
        // HandPiece runs before OnProgress, so the reader's count and the bytes handed over must
        // agree at each progress call.
        if (r.Received() != static_cast<std::int64_t>(streamed.size())) progressBehind = true;
    }
};

TEST_F(Exchange, AStreamedBodyArrivesInPiecesAndIsNeverHeld) {
    std::string big(3 * 1000 * 1000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 101) big[i] = static_cast<char>('a' + i % 26);
    // Covers a chunk extension, a chunk that is a single blank and bytes after the last chunk. The
    // body is "hello", " " and "world", 11 bytes, and "trailing" must not reach it.
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
                                "1;x=y\r\n \r\n5\r\nworld\r\n0\r\n\r\ntrailing";
    // The "extra" after the announced length must be dropped; the second case ends by the server's
    // close, and the last has a length of 0 and so no piece at all.
    const struct {
        std::string reply, body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big + "extra", big},
        {"HTTP/1.1 200 OK\r\n\r\n" + big, big},
        {chunked, "hello world"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
    };
    for (const bool pump : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.body.size()) + (pump ? ", events run inside" : ""));
        Server().SetScript([&](int fd) {
            // In small writes, so that more data events come while a piece is taken.
            for (std::size_t at = 0; at < c.reply.size(); at += 7919) WriteAll(fd, c.reply.substr(at, 7919));
        });
        Streaming w;
        w.pumpInside = pump;
        HttpExchange::Options o;
        // One object serves as listener and as stream. It is declared before the exchange because
        // both are used by it until its end.
        o.stream = &w;
        HttpExchange ex(w, o);
        ASSERT_TRUE(ex.Open("127.0.0.1", "/big", "", ""));
        ASSERT_TRUE(Pump([&] { return w.ended; }));
        EXPECT_EQ(w.failure, "");
        EXPECT_TRUE(w.body.empty());  // nothing was held for the end
        EXPECT_EQ(w.streamed.size(), c.body.size());
        EXPECT_TRUE(w.streamed == c.body);
        EXPECT_FALSE(w.progressBehind);
        // A piece lies within one read, so it cannot be larger than the exchange's 256 KiB buffer.
        EXPECT_LE(w.largest, 256u * 1024);
        EXPECT_EQ(ex.Reply().Received(), static_cast<std::int64_t>(c.body.size()));
        // The short bodies may come in one piece or none, so more than one is asked of the big
        // body alone.
        if (c.body.size() == big.size()) {
            EXPECT_GT(w.pieces, 1u);
        }
    }

    // The cap holds for a streamed body as for a kept one.
    Server().SetScript([&](int fd) { WriteAll(fd, "HTTP/1.1 200 OK\r\n\r\n" + big); });
    Streaming w;
    HttpExchange::Options o;
    o.stream = &w;
    // No length is announced here, so the cap can be noticed only as bytes arrive. Pieces up to
    // the cap may have gone to the stream before the failure.
    o.bodyCap = 1000 * 1000;
    HttpExchange ex(w, o);
    ASSERT_TRUE(ex.Open("127.0.0.1", "/big", "", ""));
    ASSERT_TRUE(Pump([&] { return w.ended; }));
    EXPECT_EQ(w.failure, "The body is more than 1000000 bytes.");
    EXPECT_LE(w.streamed.size(), 1000u * 1000);
}

TEST_F(Exchange, ShortRepliesAndSilenceFail) {
    // The text is 9 bytes long. The server's close makes the exchange call the reader's End, which
    // finds 91 bytes missing, and the part received is not passed to OnBody.
    Run([](int fd) { WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"); });
    EXPECT_EQ(window_.failure, "The server closed the connection after 9 of the 100 bytes announced.");
    EXPECT_TRUE(window_.body.empty());

    Run([](int fd) { WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-"); });
    EXPECT_EQ(window_.failure, "The server closed the connection before the reply's header was complete.");

    HttpExchange::Options quick;
    // The server stays silent for 1500 ms, so a failure within 1200 ms must come from the 300 ms
    // idle limit and not from the server's close.
    quick.idleMs = 300;
    const auto start = std::chrono::steady_clock::now();
    Run([](int fd) {
        WriteAll(fd, "HTTP/1.1 200 OK\r\n");
        std::this_thread::sleep_for(1500ms);
    }, "http://127.0.0.1/slow", quick);
    EXPECT_EQ(window_.failureKind, Failure::Socket);
    EXPECT_EQ(window_.failureNumber, net::sckTimedout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
    // Winsock1_Error leaves the socket open to inspection in its error state, unlike the failures
    // that go through Failed.
    EXPECT_EQ(exchange_->wsTimer_Timer(), "Error!");
}

TEST_F(Exchange, AuthorisationOnlyFromTheStatusLine) {
    Run([](int fd) {
        WriteAll(fd, "HTTP/1.1 401 Authorization Required\r\nWWW-Authenticate: Basic realm=\"Members\"\r\n"
                     "Content-Length: 4\r\n\r\ndeny");
    });
    EXPECT_EQ(window_.scheme, "Basic");
    EXPECT_EQ(window_.authStatus, 6);
    EXPECT_EQ(window_.realm, "Members");
    // AfterStep turns to OnAuthenticate before it would call OnHeader, so the header count stays
    // 0.
    EXPECT_EQ(window_.headers, 0);
    EXPECT_EQ(exchange_->Winsock1.State(), net::sckClosed);

    // Here 401 stands in a header field while the status line says 200, so the body is taken as
    // usual.
    Run([](int fd) { WriteAll(fd, "HTTP/1.1 200 OK\r\nX-Note: 401\r\nContent-Length: 2\r\n\r\nhi"); });
    EXPECT_EQ(window_.body, "hi");
    EXPECT_TRUE(window_.scheme.empty());

    // A window that wants the header only (the probe) closes after it.
    Server().SetScript([](int fd) {
        WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 123456\r\n\r\n");
        // The connection is held open without sending the body, so the end seen by the test comes
        // from the refused header.
        std::this_thread::sleep_for(200ms);
    });
    window_ = Window{};
    window_.takeBody = false;
    exchange_ = std::make_unique<HttpExchange>(window_, HttpExchange::Options{});
    ASSERT_TRUE(exchange_->Open("127.0.0.1", "/probe.jpg", "", ""));
    ASSERT_TRUE(Pump([&] { return window_.ended; }));
    // The reader stays in place after the socket is closed, until the next Open that gets as far
    // as replacing it, so its values can still be read.
    EXPECT_EQ(exchange_->Reply().Length(), 123456);
    EXPECT_EQ(exchange_->Winsock1.State(), net::sckClosed);
}

TEST_F(Exchange, AWindowMayCloseItselfInsideACall) {
    // The listener ends the exchange (as a window that unloads would) from
    // its progress call; nothing of the exchange is touched afterwards.
    struct Closing : Window {
        // Points at the test's own unique_ptr. It is set after construction because the exchange
        // needs the listener first.
        std::unique_ptr<HttpExchange>* owner = nullptr;
        void OnProgress(const ReplyReader&) override {
            ++progress;
            // Deletes the exchange while its data handler and AfterStep are still on the stack.
            // They return on finding their copy of the alive flag false.
            owner->reset();
            ended = true;
        }
    } w;
    Server().SetScript([](int fd) {
        WriteAll(fd, "HTTP/1.1 200 OK\r\n\r\n" + std::string(200000, 'z'));
    });
    auto ex = std::make_unique<HttpExchange>(w, HttpExchange::Options{});
    w.owner = &ex;
    ASSERT_TRUE(ex->Open("127.0.0.1", "/x", "", ""));
    ASSERT_TRUE(Pump([&] { return w.ended; }));
    // The condition never holds, so this just runs events for 100 ms. An event still reaching the
    // listener would raise the progress count above 1.
    Pump([] { return false; }, 100);
    EXPECT_EQ(ex, nullptr);
    EXPECT_EQ(w.progress, 1);
}

}  // namespace
