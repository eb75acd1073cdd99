// Alert mail against a real SMTP server on 127.0.0.1:25 (private network
// namespace), and the pieces it is made of.
#include <gtest/gtest.h>

#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/panels/alertmail.h"
#include "app/panels/panelreport.h"
#include "platform/smtp/smtp_testing.h"

namespace tabrelle {
namespace {

// Keeps the text and the error flag of one report; the third argument is dropped.
struct Report {
    std::string text;
    bool isError;
};

// A name keeps its blank before the "<", and a refused sender leaves both parts empty. An empty
// sender passes here, because the split only looks at the brackets; the mailer turns it down
// later.
TEST(AlertMailPieces, SenderTextSplitsAtTheAngleBrackets) {
    struct Case {
        const char* sender;
        bool ok;
        const char* address;
        const char* name;
    } cases[] = {
        {"bot@example.org", true, "bot@example.org", ""},
        {"Alert Bot <bot@example.org>", true, "bot@example.org", "Alert Bot "},
        {"<bot@example.org>", true, "bot@example.org", ""},
        // The address ends at the ">", whatever follows it.
        {"Bot <bot@example.org> (work)", true, "bot@example.org", "Bot "},
        {"Bot <bot@example.org", false, "", ""},
        {"Bot > x <bot@example.org", false, "", ""},
        {"", true, "", ""},
    };
    for (const Case& c : cases) {
        const SenderParts p = SplitSender(c.sender);
        EXPECT_EQ(c.ok, p.ok) << c.sender;
        EXPECT_EQ(c.address, p.address) << c.sender;
        EXPECT_EQ(c.name, p.name) << c.sender;
    }
}

// The rows cover blanks and a tab around addresses, separators at either end and in a row, and
// text with no address in it, which gives an empty list.
TEST(AlertMailPieces, RecipientsAreTrimmedAndEmptyOnesDropped) {
    using L = std::vector<std::string>;
    EXPECT_EQ((L{"a@x.org"}), SplitRecipients("a@x.org"));
    EXPECT_EQ((L{"a@x.org", "b@x.org"}), SplitRecipients(" a@x.org ;\tb@x.org;"));
    EXPECT_EQ((L{"a@x.org", "b@x.org"}), SplitRecipients(";;a@x.org; ;b@x.org ;;"));
    EXPECT_EQ(L{}, SplitRecipients(""));
    EXPECT_EQ(L{}, SplitRecipients(" ; ;"));
}

// The date is handed in, which lets the expected text be fixed. The HTML form must leave it out.
TEST(AlertMailPieces, PlainBodyEndsWithTheDateHtmlStartsWithTheDocumentType) {
    EXPECT_EQ("Changed.\r\n17/12/2026", AlertMailBody("Changed.", false, "17/12/2026"));
    EXPECT_EQ("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<p>x</p>",
              AlertMailBody("<p>x</p>", true, "17/12/2026"));
}

// Gives each test a running mail server, default settings and a list that collects the reports.
class AlertMail : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sink_.ok());
        // Settings are global, so values from an earlier test have to be cleared.
        Settings = SettingsValues{};
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back({t, e}); });
    }
    // The callback holds a pointer to this fixture and must be removed before the fixture is
    // destroyed.
    void TearDown() override { SetPanelReport(nullptr); }

    smtptesting::SmtpSink sink_;
    std::vector<Report> reports;
};

// Two recipients share one message: the server sees a single mail with two addresses in its
// envelope.
TEST_F(AlertMail, PlainMessageGoesToEveryTrimmedRecipientWithTheNamedSender) {
    ASSERT_TRUE(SendEMailAlert("The Web Page Monitored at example.org, has Changed Size.", "Tabrelle Alert!",
                               " a@example.org ; b@example.org;", "127.0.0.1", "Alert Bot <bot@example.org>", true,
                               false));
    EXPECT_TRUE(reports.empty());
    const auto got = sink_.Messages();
    ASSERT_EQ(1u, got.size());
    const auto& m = got[0];
    EXPECT_EQ("bot@example.org", m.mailFrom);
    EXPECT_EQ((std::vector<std::string>{"a@example.org", "b@example.org"}), m.rcptTo);
    // Two blanks are right here: the name keeps the one before its "<", and another is put between
    // name and address in the header.
    EXPECT_EQ("Alert Bot  <bot@example.org>", m.Header("From"));
    EXPECT_EQ("Tabrelle Alert!", m.Header("Subject"));
    EXPECT_EQ("text/plain; charset=\"UTF-8\"", m.Header("Content-Type"));
    // The last line break is not part of what AlertMailBody returns; it appears in the message as
    // received.
    EXPECT_EQ("The Web Page Monitored at example.org, has Changed Size.\r\n" + DateText() + "\r\n", m.body);
}

// The first message takes its addresses from the settings and goes out as plain text with the
// date. The second passes everything itself and goes out as HTML.
TEST_F(AlertMail, AlertMailUsesTheSettingsAndHtmlCarriesTheDocumentType) {
    Settings.MailAddress = "watch@example.org;";
    Settings.SMTPServer = "127.0.0.1";
    Settings.SMTPFrom = "bot@example.org";
    ASSERT_TRUE(SendAlertMail("Body text", "Subject text"));
    ASSERT_TRUE(SendEMailAlert("<p>Test</p>", "Test", "watch@example.org", "127.0.0.1", "bot@example.org", true, true));
    EXPECT_TRUE(reports.empty());
    const auto got = sink_.Messages();
    ASSERT_EQ(2u, got.size());
    // The ";" at the end of MailAddress adds no empty recipient.
    EXPECT_EQ((std::vector<std::string>{"watch@example.org"}), got[0].rcptTo);
    EXPECT_EQ("Subject text", got[0].Header("Subject"));
    EXPECT_EQ("Body text\r\n" + DateText() + "\r\n", got[0].body);
    EXPECT_EQ("text/html; charset=\"UTF-8\"", got[1].Header("Content-Type"));
    EXPECT_EQ("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<p>Test</p>\r\n", got[1].body);
}

// Bad input has to fail before anything is accepted, and each failure must give one report with
// its number. 550 comes from the server's refusal, 380 from values turned down as invalid.
TEST_F(AlertMail, FailuresAreReportedOnceWithTheirNumberAndNothingIsSent) {
    // `reportStart` must open the report, while `reportHas` may stand anywhere in it. An empty
    // `reportHas` is found in every text and so checks nothing.
    struct Case {
        const char* name;
        const char* recipients;
        const char* server;
        const char* sender;
        const char* reportStart;
        const char* reportHas;
    } cases[] = {
        {"refused recipient", "refuse@example.org", "127.0.0.1", "bot@example.org",
         "Sending EMail Alert - Error Number: 550\r\n", ""},
        {"unclosed sender", "a@example.org", "127.0.0.1", "Bot <bot@example.org",
         "Sending EMail Alert - Error Number: 380\r\n", "without a closing \">\""},
        {"no recipients", " ; ", "127.0.0.1", "bot@example.org", "Sending EMail Alert - Error Number: 380\r\n",
         "no recipients"},
        {"no server", "a@example.org", "", "bot@example.org", "Sending EMail Alert - Error Number: 380\r\n",
         "mail server name"},
        {"no sender", "a@example.org", "127.0.0.1", "", "Sending EMail Alert - Error Number: 380\r\n",
         "address is empty"},
        {"bad recipient", "a@exa mple.org\x01", "127.0.0.1", "bot@example.org",
         "Sending EMail Alert - Error Number: 380\r\n", ""},
    };
    for (const Case& c : cases) {
        reports.clear();
        // Each case runs twice, first with errors shown and then without. The answer must be False
        // both times, and only the first run may report.
        EXPECT_FALSE(SendEMailAlert("b", "s", c.recipients, c.server, c.sender, true, false)) << c.name;
        ASSERT_EQ(1u, reports.size()) << c.name;
        EXPECT_TRUE(reports[0].isError) << c.name;
        EXPECT_EQ(0u, reports[0].text.rfind(c.reportStart, 0)) << c.name << ": " << reports[0].text;
        EXPECT_NE(std::string::npos, reports[0].text.find(c.reportHas)) << c.name << ": " << reports[0].text;

        reports.clear();
        EXPECT_FALSE(SendEMailAlert("b", "s", c.recipients, c.server, c.sender, false, false)) << c.name;
        EXPECT_TRUE(reports.empty()) << c.name;
    }
    // Looks back over both runs of all six cases: the server must have taken no message from them.
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(AlertMail, NothingListeningIsAFailure) {
    // Nothing listens on 127.0.0.2 port 25 inside the namespace.
    EXPECT_FALSE(SendEMailAlert("b", "s", "a@example.org", "127.0.0.2", "bot@example.org", true, false));
    ASSERT_EQ(1u, reports.size());
    // Compares only the beginning of the report, so further digits of the error number may follow
    // "2000".
    EXPECT_EQ(0u, reports[0].text.rfind("Sending EMail Alert - Error Number: 2000", 0)) << reports[0].text;
}

// Walks through the four combinations of set and empty. MailAddress keeps its default throughout,
// so the last row also shows that it plays no part in the answer.
TEST_F(AlertMail, SmtpConfiguredNeedsServerAndSender) {
    struct Case {
        const char* server;
        const char* from;
        bool ok;
    } cases[] = {{"", "", false}, {"mail.example.org", "", false}, {"", "a@example.org", false},
                 {"mail.example.org", "a@example.org", true}};
    for (const Case& c : cases) {
        // Reports pile up across the rows, so each row starts with an empty list.
        reports.clear();
        Settings.SMTPServer = c.server;
        Settings.SMTPFrom = c.from;
        EXPECT_EQ(c.ok, CheckSMTPConfigured());
        if (c.ok) {
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_EQ(1u, reports.size());
            EXPECT_TRUE(reports[0].isError);
            EXPECT_EQ("Simple Mail Transport Protocol (SMTP) Information is NOT CONFIGURED.  Please go to Options | "
                      "Tabrelle Options, select the EMail/SMTP Tab to configure the required settings",
                      reports[0].text);
        }
    }
}

}  // namespace
}  // namespace tabrelle
