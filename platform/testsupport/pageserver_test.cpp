// The tests' page server answers as a static file server does.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "platform/testsupport/pageserver.h"

namespace {

// Sends raw bytes and reads the whole answer (the server closes after one).
std::string Exchange(int port, const std::string& request) {
    // An empty answer stands for a refused connection.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return "";
    }
    (void)!write(fd, request.data(), request.size());
    std::string answer;
    char buf[4096];
    // The answer ends when read returns 0 at the server's close, so no length header is consulted
    // here. Each chunk is appended by its count because buf carries no terminating zero.
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return answer;
}

// Extra headers must bring their own line ends, since the last CRLF added here is the blank line
// that closes the request.
std::string Get(int port, const std::string& path, const std::string& headers = "") {
    return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}

// Needs an answer holding the blank line after the headers. The 4 steps over its characters, so a
// reply with headers alone gives an empty string.
std::string Body(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

TEST(PageServer, ServesWhatWasAddedWithItsTypeAndLength) {
    testsupport::PageServer s;
    s.Add("a.html", "<html>on PORT</html>");
    s.Add("sub/p.GIF", "GIF89a");
    // The query and fragment go out unescaped. They must not take part in finding the page, yet
    // the log checked below keeps them.
    const std::string a = Get(s.port(), "/a.html?x=1#f");
    EXPECT_EQ(a.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << a;
    EXPECT_NE(a.find("\r\nContent-type: text/html\r\n"), std::string::npos) << a;
    EXPECT_EQ(Body(a), "<html>on " + std::to_string(s.port()) + "</html>");
    // The length must be that of the text after PORT is replaced: with a five-digit port the body
    // is 21 bytes, while the text given to Add has 20.
    EXPECT_NE(a.find("\r\nContent-Length: " + std::to_string(Body(a).size()) + "\r\n"), std::string::npos);
    EXPECT_NE(a.find("\r\nLast-Modified: "), std::string::npos);
    // %70 is an escaped p, so this asks for sub/p.GIF, and the capital extension must still give
    // the GIF type.
    const std::string gif = Get(s.port(), "/sub/%70.GIF");
    EXPECT_NE(gif.find("\r\nContent-type: image/gif\r\n"), std::string::npos) << gif;
    EXPECT_EQ(Body(gif), "GIF89a");
    const std::string head = Exchange(s.port(), "HEAD /a.html HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(head.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_EQ(Body(head), "");
    EXPECT_EQ(s.RequestLog(), "/a.html?x=1#f\n/sub/%70.GIF\n/a.html\n");
}

TEST(PageServer, AnswersWhatItDoesNotHaveAndWhatItDoesNotDo) {
    testsupport::PageServer s;
    s.Add("sub/index.html", "index");
    EXPECT_EQ(Get(s.port(), "/missing.html").rfind("HTTP/1.0 404 ", 0), 0u);
    // A slash after a file's name makes it a different path, which must not fall back to the file.
    EXPECT_EQ(Get(s.port(), "/sub/index.html/").rfind("HTTP/1.0 404 ", 0), 0u);
    // A folder asked for without its slash is redirected, and the query has to move behind the
    // added slash.
    const std::string moved = Get(s.port(), "/sub?q");
    EXPECT_EQ(moved.rfind("HTTP/1.0 301 ", 0), 0u);
    EXPECT_NE(moved.find("\r\nLocation: /sub/?q\r\n"), std::string::npos) << moved;
    EXPECT_EQ(Body(Get(s.port(), "/sub/")), "index");
    // No index.html was added at the root, so the answer there has to name the sub folder instead.
    EXPECT_NE(Body(Get(s.port(), "/")).find("sub/"), std::string::npos);
    const std::string post =
        Exchange(s.port(), "POST /sub/index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=1");
    EXPECT_EQ(post.rfind("HTTP/1.0 501 ", 0), 0u) << post;
}

TEST(PageServer, AnUnchangedPageIsNotSentAgain) {
    testsupport::PageServer s;
    s.Add("a.html", "a");
    std::string a = Get(s.port(), "/a.html");
    // 15 is the length of "Last-Modified: ", so at points to the first character of the date.
    const std::size_t at = a.find("Last-Modified: ") + 15;
    const std::string modified = a.substr(at, a.find("\r\n", at) - at);
    EXPECT_EQ(Get(s.port(), "/a.html", "If-Modified-Since: " + modified + "\r\n").rfind("HTTP/1.0 304 ", 0), 0u);
    // The page was added just now, so a date in 1998 is older than it and the full page must come
    // back.
    EXPECT_EQ(Get(s.port(), "/a.html", "If-Modified-Since: Thu, 01 Jan 1998 00:00:00 GMT\r\n").rfind("HTTP/1.0 200", 0),
              0u);
    // A validator of its own takes the decision away from the date.
    EXPECT_EQ(Get(s.port(), "/a.html", "If-Modified-Since: " + modified + "\r\nIf-None-Match: \"x\"\r\n")
                  .rfind("HTTP/1.0 200", 0),
              0u);
}

TEST(PageServer, CountedPagesCountTheirOwnRequestsAndMayBeKept) {
    testsupport::PageServer s;
    EXPECT_EQ(Body(Get(s.port(), "/counted/one")), "<html><head><title>1</title></head><body>1</body></html>");
    EXPECT_EQ(Body(Get(s.port(), "/counted/two")), "<html><head><title>1</title></head><body>1</body></html>");
    // The second request for one gives 2 although two was asked for in between, so the paths do
    // not share a count.
    const std::string again = Get(s.port(), "/counted/one");
    EXPECT_EQ(Body(again), "<html><head><title>2</title></head><body>2</body></html>");
    EXPECT_NE(again.find("\r\nCache-Control: max-age=3600\r\n"), std::string::npos);
}

TEST(PageServer, AConnectionThatAsksNothingDoesNotKeepTheServerFromStopping) {
    // The descriptor lives outside the block so that the silent connection is still open while the
    // server's destructor runs. If that destructor waited for a request, the test would hang at
    // the closing brace.
    int fd = -1;
    {
        testsupport::PageServer s;
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(s.port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // This answer arrives while the first connection is still silent, so an idle client must
        // not hold up another one.
        EXPECT_EQ(Body(Get(s.port(), "/counted/x")).find("<title>1</title>") != std::string::npos, true);
    }
    close(fd);
}

}  // namespace
