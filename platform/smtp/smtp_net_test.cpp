// The mail component against a real SMTP server on 127.0.0.1:25 (run in a
// private network namespace).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/smtp/smtp.h"
#include "platform/smtp/smtp_testing.h"

namespace {

// Turns the outcome of Deliver into a number the tests can compare: 0 when it returns normally,
// else the number of the SmtpError. The description is written only on failure, so after a success
// the caller's string keeps its old text.
std::int32_t DeliverNumber(smtp::SmtpMailer& m, std::string* description = nullptr) {
    try {
        m.Deliver();
    } catch (const smtp::SmtpError& e) {
        if (description) *description = e.Description();
        return e.Number();
    }
    return 0;
}

// Sets what Deliver needs apart from a recipient. A test may call a setter again afterwards to
// change one value, as the test without the sink does with MailPort.
void Basics(smtp::SmtpMailer& m) {
    m.MailServer("127.0.0.1");
    m.MailPort(25);
    m.SenderAddress("me@example.org");
}

// GoogleTest builds a new fixture for each test, so each one starts its own server. The fatal
// assertion in SetUp skips the test body when that server did not come up.
class Smtp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sink_.ok()); }
    smtptesting::SmtpSink sink_;
};

TEST_F(Smtp, PlainMessageWithToCcAndBccInTheEnvelopeOnly) {
    smtp::SmtpMailer m;
    Basics(m);
    m.SenderName("Me Myself ");
    m.HTMLFormat(false);
    m.AddRecipient("a@example.org", "Ann");
    m.AddRecipient("b@example.org", "");
    m.AddCc("c@example.org", "Cy");
    m.AddBcc("hidden@example.org", "Hidden Person");
    m.MailSubject("A plain one");
    m.MailBody("Hello,\r\n.\r\nA line with = and trailing blank \r\nend");
    int pumped = 0;
    m.SetWhileWaiting([&] { ++pumped; });
    ASSERT_EQ(0, DeliverNumber(m));
    EXPECT_GT(pumped, 0);

    const auto got = sink_.Messages();
    ASSERT_EQ(1u, got.size());
    const auto& r = got[0];
    EXPECT_EQ("me@example.org", r.mailFrom);
    // The envelope holds one list built from the three kinds of recipient, in the order To, Cc,
    // Bcc.
    EXPECT_EQ((std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org", "hidden@example.org"}),
              r.rcptTo);
    EXPECT_EQ(0, r.defects);
    // The name keeps its own trailing blank, and the blank that separates it from the address
    // follows, hence two.
    EXPECT_EQ("Me Myself  <me@example.org>", r.Header("From"));
    EXPECT_EQ("Ann <a@example.org>, b@example.org", r.Header("To"));
    EXPECT_EQ("Cy <c@example.org>", r.Header("Cc"));
    EXPECT_EQ("", r.Header("Bcc"));
    EXPECT_EQ(std::string::npos, r.raw.find("hidden"));
    EXPECT_EQ("A plain one", r.Header("Subject"));
    EXPECT_EQ("text/plain; charset=\"UTF-8\"", r.Header("Content-Type"));
    EXPECT_FALSE(r.Header("Date").empty());
    EXPECT_NE(std::string::npos, r.Header("Message-ID").find("@example.org>"));
    // The line with a lone dot and the blank before a line end come back unchanged after decoding.
    // The one addition is the line end that closes the last line.
    EXPECT_EQ("Hello,\r\n.\r\nA line with = and trailing blank \r\nend\r\n", r.body);
}

TEST_F(Smtp, Utf8AndAnInjectedSubjectAndALongHtmlLine) {
    smtp::SmtpMailer m;
    Basics(m);
    m.SenderName("J\xC3\xB6rg \xE6\x97\xA5\xE6\x9C\xAC");
    m.HTMLFormat(true);
    // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
    // and the e would count as one.
    m.AddRecipient("a@example.org", "Ren\xC3\xA9" "e, \"the\" boss");
    m.MailSubject("Caf\xC3\xA9 news\r\nBcc: victim@example.org\r\nX-Evil: 1");
    // One line far beyond the 998 characters a mail line may have, so it comes back whole only if
    // the encoding cut it and the reader joined it again. The ten bytes replaced at 100 become 14,
    // with multi-byte characters, an equals sign and a dot among them.
    std::string line(20000, 'w');
    for (std::size_t i = 0; i < line.size(); i += 50) line[i] = ' ';
    line.replace(100, 10, "\xE2\x82\xAC=.<b>\xC3\xA9</b>");
    const std::string html = "<html><body>\r\n" + line + "\r\n</body></html>";
    m.MailBody(html);
    ASSERT_EQ(0, DeliverNumber(m));

    const auto got = sink_.Messages();
    ASSERT_EQ(1u, got.size());
    const auto& r = got[0];
    EXPECT_EQ(0, r.defects);
    EXPECT_EQ("J\xC3\xB6rg \xE6\x97\xA5\xE6\x9C\xAC <me@example.org>", r.Header("From"));
    EXPECT_EQ("\"Ren\xC3\xA9" "e, \\\"the\\\" boss\" <a@example.org>", r.Header("To"));
    // CR and LF become one blank each, so every line break shows up as two blanks and what
    // followed it stays subject text.
    EXPECT_EQ("Caf\xC3\xA9 news  Bcc: victim@example.org  X-Evil: 1", r.Header("Subject"));
    EXPECT_EQ(1u, r.headers.count("Subject"));
    EXPECT_EQ(0u, r.headers.count("X-Evil"));
    EXPECT_EQ(0u, r.headers.count("Bcc"));
    EXPECT_EQ((std::vector<std::string>{"a@example.org"}), r.rcptTo);
    EXPECT_EQ("text/html; charset=\"UTF-8\"", r.Header("Content-Type"));
    EXPECT_EQ(html + "\r\n", r.body);
}

TEST_F(Smtp, ARefusedRecipientGivesTheServersNumber) {
    smtp::SmtpMailer m;
    Basics(m);
    m.AddRecipient("a@example.org", "A");
    m.AddCc("refuse-me@example.org", "R");
    std::string description;
    // The To recipient is acceptable, yet one refused recipient makes the whole Deliver fail, and
    // the server stores nothing for either of them.
    EXPECT_EQ(550, DeliverNumber(m, &description));
    EXPECT_NE(std::string::npos, description.find("No such mailbox")) << description;
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST(SmtpNoServer, RefusedConnectionAndASilentServerEndWithCurlNumbers) {
    // Nobody listens on port 26.
    smtp::SmtpMailer m;
    Basics(m);
    m.MailPort(26);
    m.AddRecipient("a@example.org", "A");
    std::string description;
    EXPECT_EQ(smtp::kCurlErrorBase + 7, DeliverNumber(m, &description));  // could not connect
    EXPECT_FALSE(description.empty());

    // A server that takes the connection and never greets: the time limit ends it.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The zeroed struct asks for port 0, so the system picks a free port; getsockname below reads
    // back which one.
    ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    // The kernel completes connections for a listening socket without any accept call. The client
    // therefore connects and then waits for a greeting.
    ASSERT_EQ(0, listen(s, 4));
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    smtp::SmtpMailer silent;
    Basics(silent);
    silent.MailPort(ntohs(a.sin_port));
    silent.AddRecipient("a@example.org", "A");
    silent.SetTimeLimit(1500);
    int pumped = 0;
    silent.SetWhileWaiting([&] { ++pumped; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(smtp::kCurlErrorBase + 28, DeliverNumber(silent, &description));  // timed out
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 100 ms of slack under the 1500 ms limit. The upper bound shows that
    // this limit ended the wait and not the default of 60000 ms.
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    // More than 50 runs in about 1500 ms means that the gap between two runs averages under 30 ms.
    EXPECT_GT(pumped, 50);  // events ran all the while
    EXPECT_NE(std::string::npos, description.find("did not answer")) << description;
    close(s);
}

}  // namespace
