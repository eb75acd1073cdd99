// Request framing and reply reading, without a socket.
#include <gtest/gtest.h>

#include <string>

#include "app/features/http/http_reply.h"

using namespace tabrelle::http;
using Step = ReplyReader::Step;

namespace {

// The text may be a temporary: these readers don't stream, so they copy what they keep before the
// call returns.
Step Feed(ReplyReader& r, const std::string& bytes) {
    return r.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Copies by iterator range, so zero bytes in the body survive.
std::string BodyText(const ReplyReader& r) { return std::string(r.Body().begin(), r.Body().end()); }

// Feeds a whole reply in pieces of `piece` bytes, taking the body when the
// header completes, then ends it; returns the last step.
Step ReadAll(ReplyReader& r, const std::string& reply, std::size_t piece, bool close = true) {
    Step last = Step::NeedMore;
    // Stops at a failure but not at Done, so bytes behind a finished body are still fed and must
    // be ignored.
    for (std::size_t at = 0; at < reply.size() && last != Step::Failed; at += piece) {
        last = Feed(r, reply.substr(at, piece));
        // Takes the body at once; bytes that shared a piece with the header's end are handled by
        // this call, which can already return Done or Failed.
        if (last == Step::Header) last = r.BeginBody();
    }
    // With close false, a result of Done proves that the reader found the end by itself.
    if (close && last != Step::Failed) last = r.End();
    return last;
}

// Compares whole texts, so field order, the missing blank after "Authorization:" and the blank
// behind "Close" are all pinned. The last three cases leave out the referrer, the authorization or
// both.
TEST(HttpRequest, BothVariantsByteForByte) {
    const struct {
        RequestParts parts;
        const char* text;
    } cases[] = {
        {{"www.example.org", "/img.php?id=3", "http://www.example.org/page.htm", "Basic dTpw", AuthStyle::NoBlank},
         "GET /img.php?id=3 HTTP/1.1\r\nHost: www.example.org\r\nAccept: */*\r\n"
         "Referer: http://www.example.org/page.htm\r\nAuthorization:Basic dTpw\r\nConnection: Close \r\n\r\n"},
        {{"h", "/a.gif", "http://h/", "Basic dTpw", AuthStyle::Blank},
         "GET /a.gif HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nReferer: http://h/\r\nAuthorization: Basic dTpw\r\n"
         "Connection: Close \r\n\r\n"},
        {{"h", "/favicon.ico", "", "", AuthStyle::Blank},
         "GET /favicon.ico HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nConnection: Close \r\n\r\n"},
        {{"h", "/x", "", "Basic q", AuthStyle::NoBlank},
         "GET /x HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nAuthorization:Basic q\r\nConnection: Close \r\n\r\n"},
        {{"h", "/x", "http://r/", "", AuthStyle::NoBlank},
         "GET /x HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nReferer: http://r/\r\nConnection: Close \r\n\r\n"},
    };
    for (const auto& c : cases) {
        const auto r = BuildRequest(c.parts);
        // Stops the test on an empty result, which the next line could not dereference.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.text);
    }
}

// An ExtraInfo of just a fragment adds nothing, a blank in the path stays as it is, and an empty
// path becomes "/".
TEST(HttpRequest, TargetKeepsTheQueryAndDropsTheFragment) {
    EXPECT_EQ(RequestTarget("/img.php", "?id=3#top"), "/img.php?id=3");
    EXPECT_EQ(RequestTarget("/img.php", "?id=3"), "/img.php?id=3");
    EXPECT_EQ(RequestTarget("/page.htm", "#top"), "/page.htm");
    EXPECT_EQ(RequestTarget("/a b", ""), "/a b");
    EXPECT_EQ(RequestTarget("", ""), "/");
}

TEST(HttpRequest, ControlCharactersNeverReachTheRequest) {
    const RequestParts good{"h", "/x", "http://r/", "Basic q", AuthStyle::Blank};
    // The zero byte is built by count, since a "\0" literal would convert to an empty string. The
    // CR LF entry would add a field line of its own if it got through.
    const std::string bads[] = {"\r", "\n", "\r\nX-Injected: 1", std::string(1, '\0'), "\x01", "\x7f", "\t"};
    for (const std::string& bad : bads) {
        // The bad character sits between two ordinary ones, so checking just the ends of a value
        // would not find it.
        const std::string b = "a" + bad + "b";
        for (int field = 0; field < 4; ++field) {
            // Starts again from valid parts, so the one field replaced is the sole reason for the
            // refusal.
            RequestParts p = good;
            (field == 0 ? p.host : field == 1 ? p.target : field == 2 ? p.referrer : p.authorization) = b;
            EXPECT_FALSE(BuildRequest(p).has_value()) << field;
        }
    }
    // An empty host is refused even though no value holds a control character.
    EXPECT_FALSE(BuildRequest({"", "/", "", "", AuthStyle::Blank}).has_value());
}

// The header is 50 bytes and the reply 61, so the cuts cover every split of the blank line (47 to
// 49), the exact header end (50) and cuts within the body.
TEST(HttpReply, HeaderSplitAtEveryByte) {
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nServer: t\r\n\r\nhello world";
    const std::size_t headerEnd = reply.find("\r\n\r\n") + 4;
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        ReplyReader r(1000);
        // A cut before byte 50 has to ask for more; from 50 on the header is complete and any
        // bytes behind it wait for BeginBody.
        Step first = Feed(r, reply.substr(0, cut));
        EXPECT_EQ(first, cut >= headerEnd ? Step::Header : Step::NeedMore);
        if (first == Step::Header) {
            // Header and first body bytes in one event.
            EXPECT_EQ(r.BeginBody(), cut == reply.size() ? Step::Done : Step::Body);
            // At a cut of 50 nothing has been received yet; at 60 it is 10 of the 11 bytes.
            EXPECT_EQ(r.Received(), static_cast<std::int64_t>(cut - headerEnd));
        }
        // If the first piece lacked the header's end, this one brings it along with the whole
        // body. Otherwise it brings the rest of the body, and Feed returns Done directly.
        Step second = Feed(r, reply.substr(cut));
        if (second == Step::Header) second = r.BeginBody();
        EXPECT_EQ(second, Step::Done);
        EXPECT_EQ(r.HeaderEnd(), headerEnd);
        // "HTTP/1.1 200 OK" has 15 characters, so its CR is the 16th.
        EXPECT_EQ(r.StatusLineEnd(), 16u);
        EXPECT_EQ(BodyText(r), "hello world");
    }
    // One byte at a time.
    ReplyReader r(1000);
    EXPECT_EQ(ReadAll(r, reply, 1), Step::Done);
    EXPECT_EQ(BodyText(r), "hello world");
}

// Covers letter case, blanks around the value and values that are no length. A refused value stays
// readable in LengthText() while Length() gives 0, so LengthKind() is what tells "0" from no
// length.
TEST(HttpReply, LengthField) {
    const struct {
        const char* field;
        LengthField kind;
        const char* text;
        std::int64_t length;
    } cases[] = {
        {"Content-Length: 1234", LengthField::Number, "1234", 1234},
        {"content-length: 1234", LengthField::Number, "1234", 1234},
        {"Content-Length:1234", LengthField::Number, "1234", 1234},
        {"Content-Length:  1234", LengthField::Number, "1234", 1234},
        {"Content-Length: 1234 ", LengthField::Number, "1234", 1234},
        {"CONTENT-LENGTH: 0", LengthField::Number, "0", 0},
        {"Content-Length: 12 34", LengthField::Number, "12", 12},
        {"X-Other: 1", LengthField::Missing, "", 0},
        {"Content-Length:", LengthField::NoValue, "", 0},
        {"Content-Length:   ", LengthField::NoValue, "", 0},
        {"Content-Length: abc", LengthField::NotNumber, "abc", 0},
        {"Content-Length: -5", LengthField::NotNumber, "-5", 0},
        {"Content-Length: 5x", LengthField::NotNumber, "5x", 0},
        {"Content-Length: +5", LengthField::NotNumber, "+5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ReplyReader r(100000);
        // The body is never begun, so the cap plays no part in these cases.
        ASSERT_EQ(Feed(r, std::string("HTTP/1.1 200 OK\r\n") + c.field + "\r\n\r\n"), Step::Header);
        EXPECT_EQ(r.LengthKind(), c.kind);
        EXPECT_EQ(r.LengthText(), c.text);
        EXPECT_EQ(r.Length(), c.length);
        EXPECT_EQ(r.HasLength(), c.kind == LengthField::Number);
    }
}

// The body outgrows the first reservation of 1067008 bytes, so the buffer has to move while it
// holds data, and the content must survive.
TEST(HttpReply, NoLengthReadsUntilTheCloseAndGrows) {
    std::string body(3000000, '\0');
    // The first term repeats every 256 bytes; the second changes every 65536, the piece size, so a
    // lost or swapped piece shows up.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 65536);
    // No field, a value that is no number and an empty value all leave the reader without a
    // length, so the body runs until the close.
    for (const char* field : {"", "Content-Length: nonsense\r\n", "Content-Length:\r\n"}) {
        ReplyReader r(4000000);
        EXPECT_EQ(ReadAll(r, std::string("HTTP/1.1 200 OK\r\n") + field + "\r\n" + body, 65536), Step::Done);
        EXPECT_EQ(r.Length(), 0);
        ASSERT_EQ(r.Received(), 3000000);
        // Compared as a bool, so a mismatch does not print megabytes of text.
        EXPECT_TRUE(BodyText(r) == body);
    }
    // Over the cap: fails as soon as it goes over.
    ReplyReader r(2000000);
    EXPECT_EQ(ReadAll(r, "HTTP/1.1 200 OK\r\n\r\n" + body, 65536), Step::Failed);
    // The message names the cap that was passed.
    EXPECT_NE(r.Failure().find("2000000"), std::string::npos);
}

TEST(HttpReply, AnnouncedLengthsAndTheirFailures) {
    {  // over the cap: refused before anything is allocated
        ReplyReader r(1000);
        // The header alone is accepted although 1001 is over the cap; the refusal comes from
        // BeginBody.
        ASSERT_EQ(Feed(r, "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\nabc"), Step::Header);
        EXPECT_EQ(r.BeginBody(), Step::Failed);
        // A capacity of 0 shows that the length was checked before the buffer was reserved.
        EXPECT_EQ(r.Body().capacity(), 0u);
        ReplyReader huge(1000);
        // The number does not fit 64 bits; it is held at the largest value instead of wrapping to
        // one that might pass the cap.
        Feed(huge, "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n");
        EXPECT_EQ(huge.BeginBody(), Step::Failed);
    }
    {  // short: a failure, never a finished body
        ReplyReader r(1000);
        EXPECT_EQ(ReadAll(r, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", 4), Step::Failed);
        // The counts come from the bytes received and from the field's own text.
        EXPECT_EQ(r.Failure(), "The server closed the connection after 5 of the 10 bytes announced.");
    }
    {  // bytes past the length are not kept; the body is whole without the close
        ReplyReader r(1000);
        // All six bytes arrive with the header; BeginBody takes three and finishes.
        EXPECT_EQ(ReadAll(r, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 100, false), Step::Done);
        EXPECT_EQ(BodyText(r), "abc");
    }
    {  // zero length
        ReplyReader r(1000);
        // BeginBody itself returns Done, as no body byte is to follow.
        EXPECT_EQ(ReadAll(r, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 100, false), Step::Done);
        EXPECT_EQ(r.Received(), 0);
    }
    {  // closed before the header's blank line
        ReplyReader r(1000);
        // Each piece just asks for more; the failure comes from End().
        EXPECT_EQ(ReadAll(r, "HTTP/1.1 200 OK\r\nContent-Len", 100), Step::Failed);
    }
    {  // a header without its blank line within 64 KiB
        ReplyReader r(1000);
        // Whole filler lines follow without a blank line, until the text reaches the limit.
        std::string header = "HTTP/1.1 200 OK\r\n";
        while (header.size() < kMaxHeader) header += "X-Filler: 0123456789012345678901234567890123456789\r\n";
        // The sixteenth piece of 4096 bytes brings the header to exactly 65536, and the reader
        // gives up there.
        EXPECT_EQ(ReadAll(r, header, 4096, false), Step::Failed);
        ReplyReader fits(1000);
        // About 60000 bytes with a blank line stay under the limit. There is no length, so the
        // close ends the one-byte body.
        EXPECT_EQ(ReadAll(fits, header.substr(0, 60000) + "\r\n\r\nx", 4096), Step::Done);
    }
}

// The 401 flag and the status number are read separately: "200 OK 401" sets the flag yet has
// status 200. A 401 in a later field does not count, and a status line without a usable number
// gives 0.
TEST(HttpReply, StatusLineAnd401) {
    const struct {
        const char* header;
        bool asks;
        int status;
    } cases[] = {
        {"HTTP/1.1 401 Authorization Required\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", true, 401},
        {"HTTP/1.1 200 OK\r\nX-Code: 401\r\n\r\n", false, 200},
        {"HTTP/1.0 404 Not Found\r\n\r\n", false, 404},
        {"HTTP/1.1 204\r\n\r\n", false, 204},
        {"HTTP/1.1 2x0 Odd\r\n\r\n", false, 0},
        {"garbage\r\n\r\n", false, 0},
        {"HTTP/1.1 200 OK 401\r\n\r\n", true, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ReplyReader r(10);
        ASSERT_EQ(Feed(r, c.header), Step::Header);
        EXPECT_EQ(r.AsksForAuthorization(), c.asks);
        EXPECT_EQ(r.StatusCode(), c.status);
        // Integer division puts 200 to 299 at 2, the range Success() accepts.
        EXPECT_EQ(r.Success(), c.status / 100 == 2);
    }
}

TEST(HttpReply, ChunkedBodiesAreDecoded) {
    // The announced length of 3 must lose to the chunks, which carry 5, 6 and 10 bytes. A size
    // extension, a trailer field and text behind the end must not reach the body.
    const std::string reply =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
        "5\r\nhello\r\n6;name=value\r\n world\r\nA\r\n0123456789\r\n0\r\nX-Trailer: t\r\n\r\nleftover";
    // Small pieces split size lines, data and line ends between calls, so the decoder has to carry
    // its state over.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, reply.size()}) {
        SCOPED_TRACE(piece);
        ReplyReader r(1000);
        // Done without a close: the empty line behind the trailer ends the body.
        EXPECT_EQ(ReadAll(r, reply, piece, false), Step::Done);
        EXPECT_TRUE(r.Chunked());
        // The length reads 0 because the body is chunked, although the field holds a valid number.
        EXPECT_EQ(r.Length(), 0);
        EXPECT_EQ(BodyText(r), "hello world0123456789");
    }
    const struct {
        const char* body;
        std::size_t cap;
    } bad[] = {
        {"zz\r\nhello\r\n0\r\n\r\n", 1000},      // no size
        {"5\r\nhelloXX\r\n0\r\n\r\n", 1000},     // data longer than its size
        {"5\r\nhel", 1000},                        // cut inside a chunk
        {"5\r\nhello\r\n", 1000},                  // no last chunk
        {"FFFFFFFFFFFFFFFFFF\r\n", 1000},          // size overflows
        {"3E9\r\n", 1000},                         // 1001 over the cap
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.body);
        ReplyReader r(b.cap);
        // The field name and value use other letter cases here and must still be recognised. The
        // two bodies that are cut short fail in End(), the others while being fed.
        EXPECT_EQ(ReadAll(r, std::string("HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n") + b.body, 2),
                  Step::Failed);
    }
}

TEST(HttpReply, SocketStateTexts) {
    const char* texts[] = {"Closed",     "Open",      "Listening",
                           "Connection Pending", "Resolving Host", "Host Resolved",
                           "Connecting", "Connected", "Peer is closing the connection",
                           "Error!"};
    // Pins each text to its number, so a reordered table would fail.
    for (std::int16_t s = 0; s <= 9; ++s) EXPECT_EQ(SocketStateText(s), texts[s]);
    // The first value past the table gives an empty text instead of reading beyond it.
    EXPECT_EQ(SocketStateText(10), "");
}

}  // namespace
