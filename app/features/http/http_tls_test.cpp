// An https address through the exchange, in a private network namespace:
// a TLS server on 127.0.0.1:443 (and one on 8443) with a certificate from a
// test authority that only this process trusts, and a plain server on port
// 80 that must never be reached, so it never sees the referrer or the
// credentials.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/features/http/http_exchange.h"
#include "app/foundation/CWinInet_URL.h"

using namespace tabrelle::http;
using namespace std::chrono_literals;

namespace {

// Without TABRELLE_SOURCE_DIR the path starts at ".", so the test must then run from the source
// root: "ca.pem" becomes ./app/features/http/testdata/tls/ca.pem.
std::string TestData(const std::string& name) {
    const char* root = std::getenv("TABRELLE_SOURCE_DIR");
    return std::string(root ? root : ".") + "/app/features/http/testdata/tls/" + name;
}

// Runs the default main context on the test's own thread until done() holds, or gives up after ms
// milliseconds. done() is asked before the deadline, so a condition that already holds succeeds
// without an iteration.
bool Pump(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // The iteration does not block, so the deadline is still checked when no event comes; the
        // sleep keeps an idle wait from spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

int Listen(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Address reuse lets one server after another bind port 443 while closed connections of the
    // last one still linger.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Counts connections and keeps every byte that reaches the plain port.
class PlainServer {
public:
    // The thread starts in the constructor's body, when the counter, mutex and string declared
    // after thread_ already exist for Run.
    PlainServer() : listen_(Listen(80)) {
        if (listen_ >= 0) thread_ = std::thread([this] { Run(); });
    }
    // The shutdown wakes a thread blocked in accept, which then fails and ends Run; without it the
    // join could wait for ever.
    ~PlainServer() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return listen_ >= 0; }
    int connections() const { return connections_; }
    std::string received() {
        std::lock_guard<std::mutex> l(m_);
        return received_;
    }

private:
    // Serves one connection at a time until accept fails, which is how the destructor ends it.
    void Run() {
        for (;;) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            // Counted before any read, so a client that connects and sends nothing still shows up.
            ++connections_;
            char buf[4096];
            // A second of silence ends the read loop, so an idle client cannot hold this thread,
            // and with it the destructor's join.
            timeval tv{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
                std::lock_guard<std::mutex> l(m_);
                received_.append(buf, static_cast<std::size_t>(n));
            }
            ::close(fd);
        }
    }
    int listen_;
    std::thread thread_;
    std::atomic<int> connections_{0};
    std::mutex m_;
    std::string received_;
};

// Answers each TLS connection with the next reply of its list; a failed
// handshake is counted and nothing is read.
class TlsServer {
public:
    // The bundle has to hold the certificate and its private key, since the server side of a
    // handshake needs both.
    TlsServer(std::uint16_t port, const std::string& bundle) : listen_(Listen(port)) {
        GError* err = nullptr;
        cert_ = g_tls_certificate_new_from_file(bundle.c_str(), &err);
        // A constructor cannot report through ASSERT, so the failure is recorded here, no thread
        // is started, and the test stops at its own check of ok().
        if (!cert_) {
            ADD_FAILURE() << err->message;
            g_error_free(err);
        }
        if (listen_ >= 0 && cert_) thread_ = std::thread([this] { Run(); });
    }
    ~TlsServer() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        // The thread is joined before cert_ is released, because Serve still hands cert_ to new
        // connections.
        if (thread_.joinable()) thread_.join();
        if (cert_) g_object_unref(cert_);
    }
    bool ok() const { return listen_ >= 0 && cert_; }
    // Replaces the list but keeps the requests recorded so far, and those still count when the
    // next reply is picked.
    void Reply(std::vector<std::string> replies) {
        std::lock_guard<std::mutex> l(m_);
        replies_ = std::move(replies);
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }
    int failedHandshakes() const { return failedHandshakes_; }
    // Atomic because the test's thread sets it while the server's thread reads it.
    std::atomic<bool> abrupt{false};

private:
    void Run() {
        // Blocking GIO calls on a context of this thread's own.
        GMainContext* context = g_main_context_new();
        // Sources that GIO creates on this thread attach here and not to the default context,
        // which Pump iterates on the test's thread.
        g_main_context_push_thread_default(context);
        for (;;) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) break;
            Serve(fd);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    // Handles one connection from handshake to close on the server's thread; the next client waits
    // in the listen queue meanwhile.
    void Serve(int fd) {
        GSocket* socket = g_socket_new_from_fd(fd, nullptr);
        // The socket object owns the descriptor only once it has been created; on failure it is
        // still ours to close.
        if (!socket) return (void)::close(fd);
        GSocketConnection* conn = g_socket_connection_factory_create_connection(socket);
        GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(conn), cert_, nullptr);
        if (tls && g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
            std::string got;
            char buf[4096];
            GInputStream* in = g_io_stream_get_input_stream(tls);
            // Reads up to the blank line that ends a request header. A close or an error stops the
            // loop early, and whatever came is still recorded.
            while (got.find("\r\n\r\n") == std::string::npos) {
                const gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            std::string reply;
            {
                std::lock_guard<std::mutex> l(m_);
                // Recorded before the reply goes out, so a test that has its reply also finds the
                // request in requests().
                requests_.push_back(got);
                // The last reply repeats when the list runs out: with two replies, request 1 takes
                // index 0, request 2 index 1, and request 3 min(3, 2) - 1 = 1. The push above
                // makes the size at least 1, so the subtraction cannot wrap.
                if (!replies_.empty()) reply = replies_[std::min(requests_.size(), replies_.size()) - 1];
            }
            g_output_stream_write_all(g_io_stream_get_output_stream(tls), reply.data(), reply.size(), nullptr, nullptr,
                                      nullptr);
            // Abrupt: the socket closes with no TLS close alert, as many servers do.
            if (!abrupt) g_io_stream_close(tls, nullptr, nullptr);
        } else {
            // Both a refused handshake and a TLS object that could not be made end here, with no
            // entry in requests_.
            ++failedHandshakes_;
        }
        if (tls) g_object_unref(tls);
        g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
        g_object_unref(conn);
        g_object_unref(socket);
    }
    int listen_;
    GTlsCertificate* cert_ = nullptr;
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> replies_, requests_;
    std::atomic<int> failedHandshakes_{0};
};

// Records how one exchange ended. The three closing callbacks each set ended, the flag Fetch waits
// for, and the other fields tell which of them came.
struct Window : ExchangeListener {
    bool ended = false;
    std::string body, failure, scheme, realm;
    std::int16_t authStatus = 0;
    // Starts as Reply, so a test that expects Socket passes only if OnFailure really set it.
    Failure::Kind failureKind = Failure::Reply;
    std::int32_t failureNumber = -1;

    // Only a successful reply is let through to its body.
    bool OnHeader(const ReplyReader& r) override { return r.Success(); }
    void OnAuthenticate(const std::string& s, std::int16_t status, const std::string& r) override {
        scheme = s, authStatus = status, realm = r, ended = true;
    }
    void OnBody(std::vector<std::uint8_t>& b) override {
        body.assign(b.begin(), b.end());
        ended = true;
    }
    void OnFailure(const Failure& f) override {
        failure = f.description, failureKind = f.kind, failureNumber = f.number, ended = true;
    }
};

// The zero length ends this reply at its header.
const char* const kUnauthorised =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"pics\"\r\nContent-Length: 0\r\n\r\n";
// The length of 6 matches the six bytes of "GIF89a".
const char* const kImage = "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 6\r\n\r\nGIF89a";

// The trust database is set once for the suite, while each test gets a new plain server that
// listens from before SetUp until after the test body.
class Secure : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The test authority is trusted by this process alone.
        GError* err = nullptr;
        GTlsDatabase* db = g_tls_file_database_new(TestData("ca.pem").c_str(), &err);
        ASSERT_NE(db, nullptr) << (err ? err->message : "");
        // The backend takes its own reference, so ours is dropped next. TLS clients that name no
        // database of their own check against this one.
        g_tls_backend_set_default_database(g_tls_backend_get_default(), db);
        g_object_unref(db);
    }
    void SetUp() override { ASSERT_TRUE(plain_.ok()) << "port 80 needs the private network namespace"; }

    // One exchange for the URL; the window's record.
    Window Fetch(const std::string& url, const std::string& referrer, const std::string& auth) {
        // Declared before the exchange, so the listener outlives the exchange that reports to it.
        Window w;
        HttpExchange ex(w, {});
        tabrelle::CWinInet_URL parts;
        EXPECT_TRUE(parts.CrackUrl(url));
        // Open only starts the request; the outcome arrives through w while Pump runs. EXPECT is
        // used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(ex.Open(parts, referrer, auth));
        EXPECT_TRUE(ex.Secure());
        EXPECT_TRUE(Pump([&] { return w.ended; }));
        // A 401 also counts as "Closed" here, since OnAuthenticate leaves failure empty.
        EXPECT_EQ(ex.wsTimer_Timer(), w.failure.empty() ? "Closed" : "Error!");
        return w;
    }

    PlainServer plain_;
};

TEST_F(Secure, CredentialsOfAnHttpsImageGoOnlyOverTls) {
    TlsServer tls(443, TestData("server_bundle.pem"));
    ASSERT_TRUE(tls.ok());
    // Each Fetch makes a new exchange and so a new connection: the probe gets the 401, the second
    // request the image.
    tls.Reply({kUnauthorised, kImage});

    // The probe meets a 401, then asks again with the credentials.
    const Window probe = Fetch("https://127.0.0.1/pics/a.gif", "https://127.0.0.1/page.htm", "");
    EXPECT_EQ(probe.authStatus, 6);  // a Basic realm was found
    EXPECT_EQ(probe.realm, "pics");
    const Window image = Fetch("https://127.0.0.1/pics/a.gif", "https://127.0.0.1/page.htm", "Basic dTpw");
    EXPECT_EQ(image.body, "GIF89a") << image.failure;

    const auto requests = tls.requests();
    // Must stop the test on failure, because requests[1] is read below.
    ASSERT_EQ(requests.size(), 2u);
    // Compared whole, so the order of the fields, the missing space after "Authorization:" and the
    // space after "Close" are all pinned.
    EXPECT_EQ(requests[1],
              "GET /pics/a.gif HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nReferer: https://127.0.0.1/page.htm\r\n"
              "Authorization:Basic dTpw\r\nConnection: Close \r\n\r\n");
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
    EXPECT_EQ(plain_.connections(), 0);
    EXPECT_EQ(plain_.received(), "");

    // A name the certificate carries, and a port the address names: the Host
    // field says the port.
    TlsServer other(8443, TestData("server_bundle.pem"));
    ASSERT_TRUE(other.ok());
    other.Reply({kImage});
    // The empty referrer must leave out the Referer line altogether, as the comparison below
    // shows.
    const Window named = Fetch("https://localhost:8443/b.gif?x=1", "", "Basic YTpi");
    EXPECT_EQ(named.body, "GIF89a") << named.failure;
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0],
              "GET /b.gif?x=1 HTTP/1.1\r\nHost: localhost:8443\r\nAccept: */*\r\nAuthorization:Basic YTpi\r\n"
              "Connection: Close \r\n\r\n");
    EXPECT_EQ(plain_.connections(), 0);

    // A body without a length ends where the server closes, alert or not.
    other.abrupt = true;
    // One request is already on record, so the next is number 2 and takes min(2, 1) - 1 = 0, the
    // new reply.
    other.Reply({"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a"});
    const Window unsized = Fetch("https://localhost:8443/c.gif", "", "");
    EXPECT_EQ(unsized.body, "GIF89a") << unsized.failure;
}

// Three ways to fail before a request is sent. Each block destroys its server at its end, which
// frees port 443 for the next, while plain_ counts across all three.
TEST_F(Secure, ACertificateFailureIsAFailedProbeWithNoPlainFallback) {
    {
        // Signed by no trusted authority.
        TlsServer rogue(443, TestData("rogue_bundle.pem"));
        ASSERT_TRUE(rogue.ok());
        rogue.Reply({kImage});
        // Passes both a referrer and credentials, so that a fallback to port 80 would have
        // something to leak.
        const Window w = Fetch("https://127.0.0.1/pics/a.gif", "https://127.0.0.1/page.htm", "Basic dTpw");
        EXPECT_EQ(w.body, "");
        EXPECT_EQ(w.failureKind, Failure::Socket);
        // A rejected certificate is reported as an aborted connection, unlike the refusal in the
        // last block.
        EXPECT_EQ(w.failureNumber, net::sckConnectAborted);
        EXPECT_NE(w.failure.find("secure connection"), std::string::npos) << w.failure;
        EXPECT_TRUE(rogue.requests().empty());
        // The server's thread counts the failure on its own time, perhaps after the client has
        // reported, so the test waits for it.
        EXPECT_TRUE(Pump([&] { return rogue.failedHandshakes() == 1; }));
    }
    {
        // A trusted certificate for another name.
        TlsServer wrongName(443, TestData("server_bundle.pem"));
        ASSERT_TRUE(wrongName.ok());
        wrongName.Reply({kImage});
        const Window w = Fetch("https://127.0.0.2/pics/a.gif", "", "Basic dTpw");
        EXPECT_EQ(w.body, "");
        EXPECT_EQ(w.failureNumber, net::sckConnectAborted);
        EXPECT_TRUE(wrongName.requests().empty());
    }
    {
        // Nothing listens on 443: refused, and still nothing on port 80.
        const Window w = Fetch("https://127.0.0.1/pics/a.gif", "", "Basic dTpw");
        EXPECT_EQ(w.body, "");
        EXPECT_EQ(w.failureNumber, net::sckConnectionRefused);
    }
    EXPECT_EQ(plain_.connections(), 0);
    EXPECT_EQ(plain_.received(), "");
}

}  // namespace
