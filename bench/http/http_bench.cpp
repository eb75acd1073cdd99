// http_bench            serves 50 MB on 127.0.0.1 and times fetches of it:
//                       this program's exchange (http_bench --fetch) beside
//                       curl -o /dev/null, each as a whole process, with and
//                       without Content-Length, rounds interleaved; the body
//                       streamed to /dev/null, then kept whole (for the
//                       windows that take it whole).
// http_bench --serve   only serves (prints its port), for profiling by hand.
// http_bench --fetch PORT TARGET [whole]   one fetch through the exchange;
//                       exits 0 when the whole body arrived.
#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/features/http/http_exchange.h"

namespace {

// Decimal megabytes: 50,000,000 bytes. The server's body and the fetcher's expected size both come
// from this, and it has to stay below the bodyCap set in Fetch.
constexpr std::size_t kBody = 50u * 1000 * 1000;

// Streams the body to /dev/null as curl -o /dev/null does, or keeps it whole.
struct Fetcher : tabrelle::http::ExchangeListener, tabrelle::http::BodyStream {
    // Every final callback sets ended, which stops the loop in Fetch. Only OnBody can set ok, so a
    // failure or a request for credentials ends the fetch with exit code 1.
    bool ended = false, ok = false;
    std::size_t size = 0;
    FILE* sink = std::fopen("/dev/null", "wb");
    ~Fetcher() override { std::fclose(sink); }
    std::chrono::steady_clock::time_point header;
    bool OnHeader(const tabrelle::http::ReplyReader& r) override {
        header = std::chrono::steady_clock::now();
        return r.Success();
    }
    void OnAuthenticate(const std::string&, std::int16_t, const std::string&) override { ended = true; }
    // Counts what fwrite took, not what was offered, so a short write also shows up as a wrong
    // total in OnBody.
    void OnBodyPiece(const std::uint8_t* data, std::size_t n) override { size += std::fwrite(data, 1, n, sink); }
    std::size_t expected = kBody;
    void OnBody(std::vector<std::uint8_t>& body) override {
        // Adds to the bytes already counted piece by piece, so one check serves both modes. It
        // relies on no byte being reported through both callbacks.
        size += body.size();
        ok = size == expected;
        ended = true;
    }
    void OnFailure(const tabrelle::http::Failure& f) override {
        std::fprintf(stderr, "fetch failed: %s\n", f.description.c_str());
        ended = true;
    }
};

// Turns the default GLib main context until the listener reports an end. Returns 2 if Open
// refuses, 0 for a body of the expected size and 1 otherwise; main passes this on as the exit code
// that Time checks.
int Fetch(int port, const std::string& target, bool whole) {
    Fetcher f;
    tabrelle::http::HttpExchange::Options o;
    o.port = port;
    // 64 MiB is 67,108,864 bytes, which leaves room for the 50,000,000 byte body when it is kept
    // whole.
    o.bodyCap = 64u * 1024 * 1024;
    if (!whole) o.stream = &f;
    if (target == "/empty") f.expected = 0;
    // Declared after f, so it is destroyed first and the listener and stream it was given outlive
    // it.
    tabrelle::http::HttpExchange ex(f, o);
    const auto start = std::chrono::steady_clock::now();
    if (!ex.Open("127.0.0.1", target, "", "")) return 2;
    while (!f.ended) g_main_context_iteration(nullptr, TRUE);
    // From the connection's start to the body's end, as curl's time_total.
    const auto end = std::chrono::steady_clock::now();
    // The total must stay the first number: Time reads the output with atof, which stops at the
    // space. The second number is the time to the header.
    std::printf("%.6f %.6f\n", std::chrono::duration<double>(end - start).count(),
                std::chrono::duration<double>(f.header - start).count());
    return f.ok ? 0 : 1;
}

// Serves kBody bytes per connection: /len with a length, /nolen without.
// It runs in a process of its own, so the fetchers' peak memory does not
// count the served body.
class Server {
public:
    // The child never leaves this constructor. The parent waits on the pipe for the port, which is
    // sent only after listen, so a fetch can connect as soon as the constructor returns.
    Server() {
        int fds[2];
        if (pipe(fds) != 0) std::exit(1);
        pid_ = fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            Serve(fds[1]);
            // Ends the child without running the exit handlers or flushing the stdio buffers it
            // shares by copy with the parent.
            _exit(0);
        }
        ::close(fds[1]);
        // The parent's write end is closed by now, so a child that dies before reporting gives end
        // of file here instead of a wait without end.
        if (::read(fds[0], &port_, sizeof port_) != sizeof port_) std::exit(1);
        ::close(fds[0]);
    }
    ~Server() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    static void Serve(int report) {
        std::string body(kBody, 'x');
        // Varies the filler a little: byte 0 becomes 'a', and byte 997 becomes 'j', since 997 % 26
        // is 9.
        for (std::size_t i = 0; i < body.size(); i += 997) body[i] = static_cast<char>('a' + i % 26);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The port stays zero, so the system picks a free one at bind and getsockname has to read
        // it back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        const int port = ntohs(a.sin_port);
        if (::write(report, &port, sizeof port) != sizeof port) return;
        ::close(report);
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[4096];
            // Searches all the text gathered so far, so a blank line split between two reads is
            // still found.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            // rfind at position 0 is a prefix test, and the space after the path makes it match
            // the whole path. A target that is neither /len nor /empty gets the full body without
            // a length.
            const bool withLength = req.rfind("GET /len ", 0) == 0;
            const bool empty = req.rfind("GET /empty ", 0) == 0;
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
            if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            if (empty) head += "Content-Length: 0\r\n";
            // Without a Content-Length, closing the connection is what marks the end of the body,
            // so each connection carries one reply.
            head += "Connection: close\r\n\r\n";
            Send(c, head.data(), head.size());
            if (!empty) Send(c, body.data(), body.size());
            ::close(c);
        }
    }
    static void Send(int c, const char* p, std::size_t n) {
        // A write to a socket may take only part of the data, so this goes on from where the last
        // one stopped.
        while (n) {
            const ssize_t w = ::write(c, p, n);
            if (w <= 0) return;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Run {
    double seconds;
    long maxRssKb;
    double exchange;  // what the program printed: its own time for the transfer
};

// Runs a program to its end; wall time, its peak memory and the time it prints.
Run Time(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    // Taken before fork, so the process time includes creating and loading the program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // Looks up a bare name such as curl in PATH and returns only on failure. Exit code 127
        // then makes the parent stop the benchmark.
        execvp(args[0], args.data());
        _exit(127);
    }
    ::close(out[1]);
    std::string printed;
    char buf[256];
    // Reads to end of file before waiting, so the child cannot block on a full pipe. The end comes
    // only because the parent has closed its own write end.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage ru{};
    // wait4 gives the usage of this one child, so the peak memory of earlier runs does not leak
    // into the figure.
    wait4(pid, &status, 0, &ru);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return {s, ru.ru_maxrss, std::atof(printed.c_str())};
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; with 11
// values it picks index 5, the true middle, while an even count would give the upper of the two
// middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the Server is made, because Time starts this same program for each fetch and
    // that copy must not fork a server of its own.
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--fetch") == 0)
        return Fetch(std::atoi(argv[2]), argv[3], argc == 5 && std::strcmp(argv[4], "whole") == 0);

    const int rounds = 11;
    Server server;
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) {
        // For profiling a fetch by hand.
        std::printf("%d\n", server.port());
        // Nothing after this line returns, so a port number left in the buffer would not reach a
        // reader on a pipe.
        std::fflush(stdout);
        for (;;) pause();
    }
    const std::string self = "/proc/self/exe";
    char exe[4096];
    // readlink adds no terminator, hence the byte kept free and the zero written after the path.
    const ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
    if (n <= 0) return 1;
    exe[n] = '\0';
    std::printf("50 MB over 127.0.0.1, %d rounds each, whole processes, rounds interleaved, medians.\n"
                "transfer: from the connection's start to the body's end, as each program times it (ours around\n"
                "Open, curl's time_total); process: the whole run, start-up included. Peak memory, and above the\n"
                "same program fetching an empty body.\n",
                rounds);
    const std::string port = std::to_string(server.port());
    const std::string base = "http://127.0.0.1:" + port;
    // The body goes to /dev/null and only the -w text reaches standard output, so Time captures
    // just the number.
    const std::vector<std::string> curlArgs = {"curl", "-s", "-o", "/dev/null", "-w", "%{time_total}\n"};
    long oursEmptyRss = 0, curlEmptyRss = 0;
    // The largest of three empty fetches is each program's base memory, taken away from its peaks
    // in the rows below.
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> c = curlArgs;
        c.push_back(base + "/empty");
        oursEmptyRss = std::max(oursEmptyRss, Time({exe, "--fetch", port, "/empty"}).maxRssKb);
        curlEmptyRss = std::max(curlEmptyRss, Time(c).maxRssKb);
    }
    struct Row {
        const char* target;
        bool whole;
        const char* name;
    };
    for (const Row& row : {Row{"/len", false, "streamed, length"}, Row{"/nolen", false, "streamed, no length"},
                           Row{"/len", true, "kept whole, length"}, Row{"/nolen", true, "kept whole, no length"}}) {
        std::vector<double> ours, curl, oursProc, curlProc;
        long oursRss = 0, curlRss = 0;
        for (int i = 0; i < rounds; ++i) {
            std::vector<std::string> fetch = {exe, "--fetch", port, row.target};
            if (row.whole) fetch.push_back("whole");
            std::vector<std::string> c = curlArgs;
            c.push_back(base + row.target);
            // Both programs run back to back in each round, so a slow spell on the machine tends
            // to touch both sides.
            const Run a = Time(fetch);
            const Run b = Time(c);
            ours.push_back(a.exchange), curl.push_back(b.exchange);
            oursProc.push_back(a.seconds), curlProc.push_back(b.seconds);
            oursRss = std::max(oursRss, a.maxRssKb), curlRss = std::max(curlRss, b.maxRssKb);
        }
        // Ratios here are ours over curl's, so below 1 means ours is faster: 30 ms against 40 ms
        // prints 0.75.
        const double o = Median(ours), c = Median(curl), op = Median(oursProc), cp = Median(curlProc);
        std::printf("%-22s transfer: ours %6.1f ms, curl %6.1f ms, ratio %.2f | process: %6.1f / %6.1f ms, ratio %.2f | "
                    "peak %ld KB (+%ld) / %ld KB (+%ld)\n",
                    row.name, o * 1000, c * 1000, o / c, op * 1000, cp * 1000, op / cp, oursRss,
                    oursRss - oursEmptyRss, curlRss, curlRss - curlEmptyRss);
    }
    return 0;
}
