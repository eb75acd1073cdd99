// Sending one message over a recording mail component: the grammars, the
// order of the calls, the failure report and the text routines.
#include <gtest/gtest.h>

#include "libs/mailer/mEmail.h"
#include "platform/winui/prompter.h"

namespace {

using namespace winui::boxes;

// Checks SendSmtpMessage and the mailer's text helpers without a network or a screen. The Send
// fixture installs a factory that hands out RecordingMailer objects and a prompter that answers
// message boxes, so a test makes one send and then compares two records: log, the calls the
// component accepted, and boxes.seen, the boxes shown. Server, port, sender and recipient values
// still pass through the setters of a real SmtpMailer, so its checks can refuse them, but Deliver
// never reaches it. Failing steps are told apart by the four-digit debug code in the report. Run
// clears both records before it sends.
struct Box {
    std::string text;
    unsigned flags;
    std::string title;
};

// Answers every message box and keeps what it showed.
class ScriptedPrompter final : public winui::IPrompter {
public:
    ScriptedPrompter() { old_ = winui::SetPrompter(this); }
    // Putting back a pointer to this object would leave it dangling after destruction, so in that
    // case the prompter is set to null.
    ~ScriptedPrompter() override { winui::SetPrompter(old_ == this ? nullptr : old_); }
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        seen.push_back({prompt, flags, title});
        return answer;
    }
    std::vector<Box> seen;
    int answer = vbOK;

private:
    winui::IPrompter* old_ = nullptr;
};

// Records every call; setters check their values as the real component
// does, Deliver can be told to fail.
class RecordingMailer final : public smtp::IMailer {
public:
    // The error is borrowed, not copied: whoever passes it must keep it alive as long as the
    // mailer. Null lets Deliver succeed.
    explicit RecordingMailer(std::vector<std::string>* log, const smtp::SmtpError* deliverFails)
        : log_(log), deliverFails_(deliverFails) {}
    void MailServer(const std::string& s) override { Rec("MailServer(" + s + ")", [&] { real_.MailServer(s); }); }
    void MailPort(long p) override { Rec("MailPort(" + std::to_string(p) + ")", [&] { real_.MailPort(p); }); }
    // The format, subject and body have an empty check, so they are recorded whatever their value.
    void HTMLFormat(bool h) override { Rec(std::string("HTMLFormat(") + (h ? "1" : "0") + ")", [] {}); }
    void SenderAddress(const std::string& a) override { Rec("SenderAddress(" + a + ")", [&] { real_.SenderAddress(a); }); }
    void SenderName(const std::string& n) override { Rec("SenderName(" + n + ")", [&] { real_.SenderName(n); }); }
    void AddRecipient(const std::string& a, const std::string& n) override {
        Rec("To(" + a + "|" + n + ")", [&] { real_.AddRecipient(a, n); });
    }
    void AddCc(const std::string& a, const std::string& n) override {
        Rec("Cc(" + a + "|" + n + ")", [&] { real_.AddCc(a, n); });
    }
    void AddBcc(const std::string& a, const std::string& n) override {
        Rec("Bcc(" + a + "|" + n + ")", [&] { real_.AddBcc(a, n); });
    }
    void MailSubject(const std::string& s) override { Rec("Subject(" + s + ")", [] {}); }
    void MailBody(const std::string& b) override { Rec("Body(" + b + ")", [] {}); }
    void Deliver() override {
        Rec("Deliver", [this] {
            // Throws a copy, so the fixture's error can serve the next send too.
            if (deliverFails_) throw *deliverFails_;
        });
    }

private:
    // An exception from check leaves through the setter into SendSmtpMessage, and log then still
    // ends with the last accepted call. The tests rely on this when they look at log.back() to see
    // that Deliver did not go through.
    template <typename F>
    void Rec(const std::string& what, F&& check) {
        check();  // a refused value is not recorded
        log_->push_back(what);
    }
    std::vector<std::string>* log_;
    const smtp::SmtpError* deliverFails_;
    smtp::SmtpMailer real_;
};

class Send : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads fails anew for each mailer it makes, so a test can set or reset it
        // between two sends. It holds a pointer to the fixture, which is why TearDown has to
        // remove the factory.
        mailer::SetMailerFactory([this] { return std::make_unique<RecordingMailer>(&log, fails.get()); });
    }
    void TearDown() override { mailer::SetMailerFactory(nullptr); }

    // Sends with a fixed body, subject and server as plain text. Clearing both records first lets
    // table-driven tests look at one case at a time.
    bool Run(const std::string& from, const std::string& to, const std::string& cc = "", const std::string& bcc = "",
             bool showErrors = true) {
        log.clear();
        boxes.seen.clear();
        return mailer::SendSmtpMessage("body", "subj", to, cc, bcc, "mail.example.org", from, showErrors, false);
    }
    // The calls between the sender and the subject.
    std::string Middle() const {
        std::string s;
        // Entries 0 to 3 are MailServer, MailPort, HTMLFormat and SenderAddress. A sender with a
        // display name adds SenderName at index 4, which would then show up in the result, so
        // callers use a plain sender address.
        for (std::size_t i = 4; i < log.size(); ++i) {
            if (log[i].rfind("Subject(", 0) == 0) break;
            s += log[i] + ";";
        }
        return s;
    }
    std::string DebugCode() const {
        // Gives an empty string when no box was shown or the last one has no code, so a comparison
        // with an expected code fails instead of reading past the end.
        if (boxes.seen.empty()) return "";
        const std::string& t = boxes.seen.back().text;
        const auto at = t.find("Debug Code: ");
        // The label "Debug Code: " is 12 characters long and the code after it 4, so "Debug Code:
        // 1032" gives "1032".
        return at == std::string::npos ? "" : t.substr(at + 12, 4);
    }

    std::vector<std::string> log;
    std::unique_ptr<smtp::SmtpError> fails;
    ScriptedPrompter boxes;
};

TEST_F(Send, CallsInTheirOrder) {
    // The arguments run body, subject, To, Cc, Bcc, server, sender, error report, HTML. The
    // component gets them in another order, with the sender and recipients ahead of the subject
    // and body.
    ASSERT_TRUE(mailer::SendSmtpMessage("the body", "the subject", "a@x.org,A", "c@x.org,C", "b@x.org,B",
                                        "mail.example.org", "Me <me@x.org>", true, true));
    EXPECT_EQ((std::vector<std::string>{"MailServer(mail.example.org)", "MailPort(25)", "HTMLFormat(1)",
                                        "SenderAddress(me@x.org)", "SenderName(Me)", "To(a@x.org|A)", "Cc(c@x.org|C)",
                                        "Bcc(b@x.org|B)", "Subject(the subject)", "Body(the body)", "Deliver"}),
              log);
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(Send, SenderGrammar) {
    struct Case {
        const char* from;
        const char* calls;  // from SenderAddress on, up to the recipients
    };
    const Case cases[] = {
        {"me@x.org", "SenderAddress(me@x.org);"},
        {"  me@x.org ", "SenderAddress(me@x.org);"},
        {"Ann Lee <ann@x.org>", "SenderAddress(ann@x.org);SenderName(Ann Lee);"},
        {"<ann@x.org>", "SenderAddress(ann@x.org);SenderName();"},
        // Text after the ">" is no part of the address.
        {"Ann <ann@x.org> x", "SenderAddress(ann@x.org);SenderName(Ann);"},
        {"Ann < ann@x.org >", "SenderAddress(ann@x.org);SenderName(Ann);"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(c.from, "a@x.org,A")) << c.from;
        std::string calls;
        for (std::size_t i = 3; i < log.size() && log[i].rfind("To(", 0) != 0; ++i) calls += log[i] + ";";
        EXPECT_EQ(c.calls, calls) << c.from;
    }

    // "<" without a ">" after it; a ">" before the "<" does not count.
    for (const char* from : {"Ann <ann@x.org", "Ann> <ann@x.org"}) {
        EXPECT_FALSE(Run(from, "a@x.org,A"));
        // Two boxes appear: first the one about the bracket, then the general report.
        ASSERT_EQ(2u, boxes.seen.size()) << from;
        EXPECT_EQ("Missing the Closing \">\" in the e-mail address!", boxes.seen[0].text);
        EXPECT_EQ(vbCritical, boxes.seen[0].flags & kIconMask);
        EXPECT_EQ("Error", boxes.seen[0].title);
        // No component error lies behind this failure, so the number is 0 and the description line
        // is empty. That explains the three line ends in a row before the debug code.
        EXPECT_NE(std::string::npos, boxes.seen[1].text.find("Error Number: 0\r\n\r\n\r\nDebug Code: 1025"));
        EXPECT_EQ(std::string::npos, std::string(log.back()).find("Deliver"));
    }
    // Without the report, the missing ">" box still shows.
    EXPECT_FALSE(Run("Ann <ann@x.org", "a@x.org,A", "", "", false));
    EXPECT_EQ(1u, boxes.seen.size());
}

TEST_F(Send, RecipientGrammar) {
    struct Case {
        const char *to, *cc, *bcc;
        bool ok;
        // For a good case this is what Middle returns; for a bad one it is the debug code: 1032
        // for To, 1036 for Cc and 1040 for Bcc.
        const char* calls;  // recipients, or the failing step
    };
    const Case cases[] = {
        {"a@x.org,A;;", "", "", true, "To(a@x.org|A);"},
        {"a@x.org,A,third", "", "", true, "To(a@x.org|A);"},
        {"a@x.org, A; b@x.org, B ", "", "", true, "To(a@x.org|A);To(b@x.org|B);"},
        {"", "c@x.org,C", "", true, "Cc(c@x.org|C);"},
        {"", "", "b@x.org,B", true, "Bcc(b@x.org|B);"},
        {"a@x.org,A; ", "", "", false, "1032"},  // a piece of blanks is not empty
        // A plain address, alone or in a list, goes without a name.
        {"a@x.org", "", "", true, "To(a@x.org|);"},
        {" a@x.org ; b@x.org,B", "c@x.org", "d@x.org", true, "To(a@x.org|);To(b@x.org|B);Cc(c@x.org|);Bcc(d@x.org|);"},
        {"a@x.org,A", " ", "", false, "1036"},
        {"a@x.org,A", "", "\t", false, "1040"},
        // Line breaks in a name or an address never reach a header.
        {"a@x.org,Ann\r\nBcc: v@x.org", "", "", false, "1032"},
        {"a@x.org\r\nRCPT TO:<v@x.org>,A", "", "", false, "1032"},
        {"a@x.org,A", "c@x.org,C\x01", "", false, "1036"},
    };
    for (const Case& c : cases) {
        const bool ok = Run("me@x.org", c.to, c.cc, c.bcc);
        EXPECT_EQ(c.ok, ok) << c.to << "|" << c.cc << "|" << c.bcc;
        if (c.ok) {
            EXPECT_EQ(c.calls, Middle()) << c.to;
            EXPECT_EQ("Deliver", log.back());
        } else {
            EXPECT_EQ(c.calls, DebugCode()) << c.to;
            // A bad Cc or Bcc is found after the To calls were already recorded, so the check is
            // that Deliver is not the last entry, not that log is empty.
            EXPECT_NE("Deliver", log.back());
        }
    }
    ASSERT_FALSE(Run("me@x.org", "a@x.org; "));
    // The first piece is a good address; the blank after the ";" is a piece of its own, and it is
    // what raises error 9.
    EXPECT_NE(std::string::npos, boxes.seen[0].text.find("Error Number: 9\r\nSubscript out of range\r\n"));
    ASSERT_FALSE(Run("Me\n <me@x.org>", "a@x.org,A"));
    // A line break in the sender's name stops the send at the sender step, before the recipients.
    EXPECT_EQ("1023", DebugCode());
}

TEST_F(Send, TheFailureReport) {
    // With this set, the setters still accept their values and the error comes out of Deliver,
    // which is step 1044 in the report.
    fails = std::make_unique<smtp::SmtpError>(550, "The mail server refused the message: 550 no such user");
    EXPECT_FALSE(mailer::SendSmtpMessage("b", "s", "a@x.org,A", "c@x.org,C", "", "mail.example.org", "me@x.org", true,
                                         false));
    ASSERT_EQ(1u, boxes.seen.size());
    EXPECT_EQ("Error", boxes.seen[0].title);
    EXPECT_EQ(vbCritical, boxes.seen[0].flags & kIconMask);
    // Compared whole, because the layout counts: the address fields are shown as the caller gave
    // them, and an empty Bcc keeps its line.
    EXPECT_EQ(
        "Sending EMail Error in Tabrelle E-Mailer\r\n"
        "Error Number: 550\r\n"
        "The mail server refused the message: 550 no such user\r\n"
        "\r\n"
        "Debug Code: 1044\r\n"
        "\r\n"
        "From Address: me@x.org\r\n"
        "To: a@x.org,A\r\n"
        "cc: c@x.org,C\r\n"
        "Bcc: \r\n"
        "SMTP Server: mail.example.org",
        boxes.seen[0].text);

    boxes.seen.clear();
    EXPECT_FALSE(mailer::SendSmtpMessage("b", "s", "a@x.org,A", "", "", "mail.example.org", "me@x.org", false, false));
    EXPECT_TRUE(boxes.seen.empty());

    // A bad server name fails at its own step.
    fails.reset();
    EXPECT_FALSE(mailer::SendSmtpMessage("b", "s", "a@x.org,A", "", "", "bad host", "me@x.org", true, false));
    ASSERT_EQ(1u, boxes.seen.size());
    EXPECT_NE(std::string::npos, boxes.seen[0].text.find("Debug Code: 1011"));
}

TEST(TextRoutines, HtmlBreaksEscapingAndLineEnds) {
    // A break is the pair "\r\n" alone. In "\n\r\n\r" the middle pair becomes "<br>", while the
    // single "\n" before it and the "\r" after it stay.
    const std::pair<std::string, std::string> breaks[] = {
        {"a\r\nb\r\n", "a<br>b<br>"},
        {"a\nb\n", "a\nb\n"},
        {"a\rb", "a\rb"},
        {"\r\n\r\n", "<br><br>"},
        {"", ""},
        {"\n\r\n\r", "\n<br>\r"},
    };
    for (const auto& [in, want] : breaks) EXPECT_EQ(want, mailer::TextToHtmlBreaks(in));

    // An empty lead still gives a paragraph, filled with five blanks, and the rule below it.
    EXPECT_EQ("<p>     </p>\r\n<hr>", mailer::HtmlLead(""));
    EXPECT_EQ("<p>line one<br>line two</p>\r\n<hr>", mailer::HtmlLead("line one\r\nline two"));
    // A "<br>" the user typed comes out escaped while the one made from the line break stays a
    // tag, so escaping has to happen before the breaks are put in.
    EXPECT_EQ("<p>a &lt; b &amp;&amp; c &gt; d<br>&lt;br&gt;</p>\r\n<hr>", mailer::HtmlLead("a < b && c > d\r\n<br>"));

    // Each lone "\n" or "\r" becomes one "\r\n" and an existing pair is left as it is, so "\r\r"
    // gives two line ends, not one.
    EXPECT_EQ("a\r\nb\r\nc\r\n\r\nd", mailer::ToCrLf("a\nb\r\nc\r\rd"));
}

}  // namespace
