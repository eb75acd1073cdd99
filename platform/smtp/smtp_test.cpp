// The message text without a server: encodings, header values, checks.
#include <gtest/gtest.h>

#include "platform/smtp/smtp.h"

namespace {

using smtp::Mailbox;

// Splits at CR LF only, so a lone CR or LF stays inside its line, where a check of the characters
// can find it. A final CR LF adds no empty line: "a\r\n" gives one line, and so does "a".
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const auto end = s.find("\r\n", at);
        if (end == std::string::npos) {
            if (at < s.size()) out.push_back(s.substr(at));
            return out;
        }
        out.push_back(s.substr(at, end - at));
        at = end + 2;
    }
}

TEST(QuotedPrintable, ExactCases) {
    // A blank or tab is encoded only where a line end follows it, since mail systems may strip it
    // there. CR LF counts as one line end, while a lone CR or LF is turned into CR LF. A dot is
    // encoded only at the start of a line, where SMTP gives it a meaning of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a=b", "a=3Db"},
        {"caf\xC3\xA9", "caf=C3=A9"},
        {"trailing blank \r\nnext", "trailing blank=20\r\nnext"},
        {"tab\t\nx", "tab=09\r\nx"},
        {"lf\nonly\rcr", "lf\r\nonly\r\ncr"},
        {"ends\r\n", "ends\r\n"},
        {".\r\n.dot", "=2E\r\n=2Edot"},
        {"bell\x07", "bell=07"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(want, smtp::QuotedPrintable(in)) << in;
}

TEST(QuotedPrintable, LongLinesAreCutSoftlyWithinLimits) {
    std::string text(20000, 'x');
    // The steps of 97 and 131 do not match the output line length, so dots and equals signs fall
    // at many different places in a line, including near the cuts.
    for (std::size_t i = 0; i < text.size(); i += 97) text[i] = '.';
    for (std::size_t i = 5; i < text.size(); i += 131) text[i] = '=';
    // A long run of blanks puts cuts between blanks, and the three-byte character at the end is
    // written as nine characters.
    text += "\r\n" + std::string(300, ' ') + "\xE2\x82\xAC";
    const std::string qp = smtp::QuotedPrintable(text);
    std::size_t soft = 0;
    for (const std::string& line : Lines(qp)) {
        EXPECT_LE(line.size(), 76u);
        EXPECT_NE('.', line.empty() ? 'x' : line[0]);
        for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << int(c);
        // A literal equals sign is written as =3D, so a line that ends in = was cut by a soft
        // break.
        soft += !line.empty() && line.back() == '=';
    }
    // A line holds at most 75 characters besides its closing =, so 20000 characters without a line
    // end need at least 266 soft breaks, and more because each = takes three characters.
    EXPECT_GT(soft, 250u);
    // Lines only splits at CR LF, so this separate pass makes sure that no LF stands without its
    // CR.
    for (std::size_t i = 0; i < qp.size(); ++i)
        if (qp[i] == '\n') {
            ASSERT_TRUE(i > 0 && qp[i - 1] == '\r') << i;
        }
}

TEST(HeaderText, PlainAsciiStaysAndTheRestBecomesEncodedWords) {
    // The 9 is the length of "Subject: ", the space already used on the first line.
    EXPECT_EQ("Hello world", smtp::EncodeUnstructured("Hello world", 9));
    // Looks like an encoded word: sent encoded, so it reads back as typed.
    EXPECT_EQ("=?UTF-8?B?PT9hYmM/PQ==?=", smtp::EncodeUnstructured("=?abc?=", 9));
    EXPECT_EQ("=?UTF-8?B?R3LDvMOfZQ==?=", smtp::EncodeUnstructured("Gr\xC3\xBC\xC3\x9F" "e", 9));

    // A long title with many-byte characters: words of at most 75
    // characters, never cutting a character in two.
    std::string title;
    // Each round adds seven bytes, 280 in all. An encoded word of 75 characters has 63 left beside
    // its 12 of framing, which is 60 of base64 or 45 bytes, so at least seven words are needed.
    for (int i = 0; i < 40; ++i) title += "\xE6\x97\xA5\xE6\x9C\xAC ";
    const std::string enc = smtp::EncodeUnstructured(title, 9);
    const auto lines = Lines(enc);
    EXPECT_GT(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Continuation lines begin with the blank that marks folding; it is not part of the
        // encoded word and is dropped before measuring.
        std::string w = i ? lines[i].substr(1) : lines[i];
        EXPECT_TRUE(i == 0 || lines[i][0] == ' ');
        EXPECT_LE(w.size(), 75u);
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with".
        EXPECT_EQ(0u, w.rfind("=?UTF-8?B?", 0));
    }
    // Too long for one header line even though plain.
    EXPECT_EQ(0u, smtp::EncodeUnstructured(std::string(1200, 'a'), 9).rfind("=?UTF-8?B?", 0));
}

TEST(HeaderText, Mailboxes) {
    // A plain ASCII name is always quoted here, with quotes and backslashes inside it escaped by a
    // backslash. A name with other characters becomes an encoded word, which stands without
    // quotes.
    const std::pair<Mailbox, std::string> cases[] = {
        {{"a@b.example", ""}, "a@b.example"},
        {{"a@b.example", "Ann Lee"}, "\"Ann Lee\" <a@b.example>"},
        {{"a@b.example", "Lee, Ann \"AL\" \\"}, "\"Lee, Ann \\\"AL\\\" \\\\\" <a@b.example>"},
        {{"a@b.example", "J\xC3\xB6rg"}, "=?UTF-8?B?SsO2cmc=?= <a@b.example>"},
    };
    for (const auto& [box, want] : cases) EXPECT_EQ(want, smtp::FormatMailbox(box));
}

TEST(HeaderText, SubjectLineBreaksBecomeBlanksAndBadValuesAreRefused) {
    EXPECT_EQ("Title  Bcc: x@y", smtp::CleanSubject("Title\r\nBcc: x@y"));
    EXPECT_EQ("a\tb c", smtp::CleanSubject("a\tb\x01" "c"));

    for (const char* bad : {"", "a@b\r\nRCPT TO:<c@d>", "a b@c", "<a@b>", "a@b,c@d", "a@b;", "a@b\x7F"})
        EXPECT_NE("", smtp::AddressProblem(bad)) << bad;
    EXPECT_EQ("", smtp::AddressProblem("first.last+tag@sub.example.org"));
    // A tab is refused in a name although CleanSubject keeps it in a subject.
    for (const char* bad : {"Ann\r\nBcc: x@y", "Ann\nLee", "tab\there"}) EXPECT_NE("", smtp::NameProblem(bad)) << bad;
    EXPECT_EQ("", smtp::NameProblem(" Ann Lee, J\xC3\xB6rg "));

    smtp::SmtpMailer m;
    // Gives the number of the SmtpError the call raises, or 0 when it raises none, so that a value
    // wrongly accepted fails the comparison.
    auto number = [](auto&& f) {
        try {
            f();
        } catch (const smtp::SmtpError& e) {
            EXPECT_FALSE(e.Description().empty());
            return e.Number();
        }
        return 0;
    };
    EXPECT_EQ(smtp::kErrInvalidValue, number([&] { m.AddRecipient("a@b", "x\ny"); }));
    EXPECT_EQ(smtp::kErrInvalidValue, number([&] { m.AddBcc("a@b\r\n", ""); }));
    EXPECT_EQ(smtp::kErrInvalidValue, number([&] { m.SenderName("Evil\r\nBcc: x@y"); }));
    EXPECT_EQ(smtp::kErrInvalidValue, number([&] { m.MailServer("host/path?x"); }));
    EXPECT_EQ(smtp::kErrInvalidValue, number([&] { m.MailPort(0); }));
    // A refused call must leave the message as it was, with no half-added recipient.
    EXPECT_TRUE(m.message().to.empty() && m.message().bcc.empty());
    // Nothing to send: refused before any connection.
    m.MailServer("127.0.0.1");
    // The server is now set but sender and recipients are missing; the second attempt has a sender
    // and still lacks a recipient.
    EXPECT_EQ(smtp::kErrInvalidValue, number([&] { m.Deliver(); }));
    m.SenderAddress("me@example.org");
    EXPECT_EQ(smtp::kErrInvalidValue, number([&] { m.Deliver(); }));
}

TEST(Message, HeadersAndBcc) {
    smtp::Message m;
    m.from = {"me@example.org", "Me "};
    m.to = {{"a@example.org", "A"}, {"b@example.org", ""}};
    m.cc = {{"c@example.org", "C"}};
    m.bcc = {{"hidden@example.org", "Hidden"}};
    m.subject = "Hi";
    m.body = "line 1\nline 2";
    m.html = true;
    // Date and message id are passed in, which makes the whole text predictable enough to compare
    // exactly.
    const std::string text = smtp::ComposeMessage(m, "Thu, 1 Jan 2026 00:00:00 +0000", "<x@example.org>");
    EXPECT_EQ(
        "Date: Thu, 1 Jan 2026 00:00:00 +0000\r\n"
        "From: \"Me \" <me@example.org>\r\n"
        "To: \"A\" <a@example.org>,\r\n b@example.org\r\n"
        "Cc: \"C\" <c@example.org>\r\n"
        "Subject: Hi\r\n"
        "Message-ID: <x@example.org>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "line 1\r\nline 2\r\n",
        text);
    EXPECT_EQ(std::string::npos, text.find("hidden"));
}

TEST(Message, DateIsInMailForm) {
    // tzset makes the C library take up the changed TZ at once. The variable belongs to the whole
    // process, so the test removes it at the end to keep the zone from reaching later tests.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ("Thu, 17 Dec 2026 06:00:00 +0000", smtp::MailDate(1797487200));
    setenv("TZ", "America/St_Johns", 1);  // a half-hour zone west of UTC
    tzset();
    // The same instant as above: 06:00 less 3:30 is 02:30. The sign covers hours and minutes
    // together.
    EXPECT_EQ("Thu, 17 Dec 2026 02:30:00 -0330", smtp::MailDate(1797487200));
    unsetenv("TZ");
    tzset();
}

}  // namespace
