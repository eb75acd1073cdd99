#pragma once
// Sending one e-mail message over SMTP: the mail component that the
// e-mailer and the page-change alert create anew for each message.
//
// Header values never carry CR or LF: addresses and display names holding
// a control character are refused, a subject's line breaks become blanks.
// Every failure is an SmtpError with a number and a description: the
// server's reply code when it refused, else kCurlErrorBase + libcurl's code,
// or kErrInvalidValue for a value the component will not take.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace smtp {

constexpr std::int32_t kErrInvalidValue = 380;
constexpr std::int32_t kCurlErrorBase = 20000;
constexpr long kDefaultTimeLimitMs = 60000;

class SmtpError : public std::runtime_error {
public:
    SmtpError(std::int32_t number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    std::int32_t Number() const { return number_; }
    std::string Description() const { return what(); }

private:
    std::int32_t number_;
};

// The operations a sender uses, in the order it uses them. Each raises
// SmtpError when it does not take its value.
class IMailer {
public:
    virtual ~IMailer() = default;
    virtual void MailServer(const std::string& server) = 0;
    virtual void MailPort(long port) = 0;
    virtual void HTMLFormat(bool html) = 0;
    virtual void SenderAddress(const std::string& address) = 0;
    virtual void SenderName(const std::string& name) = 0;
    virtual void AddRecipient(const std::string& address, const std::string& name) = 0;
    virtual void AddCc(const std::string& address, const std::string& name) = 0;
    // Bcc recipients go into the envelope only, never into a header.
    virtual void AddBcc(const std::string& address, const std::string& name) = 0;
    virtual void MailSubject(const std::string& subject) = 0;
    virtual void MailBody(const std::string& body) = 0;
    // Sends the message to every recipient; returns when the server took it.
    virtual void Deliver() = 0;
};

struct Mailbox {
    std::string address;
    std::string name;  // empty: the address alone
};

// One message as it will be written.
struct Message {
    Mailbox from;
    std::vector<Mailbox> to, cc, bcc;
    std::string subject;  // one line
    std::string body;     // UTF-8, any line ends
    bool html = false;
};

// The pieces of the message text, for the component and its tests.
// Header text: printable ASCII as it is, anything else (or text that looks
// like an encoded word) as UTF-8 encoded words, folded.
std::string EncodeUnstructured(const std::string& text, std::size_t firstLineUsed);
// "name <address>", the name quoted or encoded as it needs; the address
// alone without a name.
std::string FormatMailbox(const Mailbox& box);
// UTF-8 quoted-printable with CR LF line ends; lone CR and lone LF count
// as line ends as well. Lines stay within 76 characters and never begin
// with a dot.
std::string QuotedPrintable(const std::string& text);
// An RFC 5322 date for the given time, in the local time zone.
std::string MailDate(std::int64_t unixTime);
// The whole message: headers, blank line, encoded body.
std::string ComposeMessage(const Message& m, const std::string& date, const std::string& messageId);

// Checks that match what the component accepts (empty text when fine,
// else the reason).
std::string AddressProblem(const std::string& address);
std::string NameProblem(const std::string& name);
// The subject with CR, LF and other control characters (but tab) as blanks.
std::string CleanSubject(const std::string& subject);

// The component over libcurl's SMTP client.
class SmtpMailer final : public IMailer {
public:
    SmtpMailer();
    ~SmtpMailer() override;

    void MailServer(const std::string& server) override;
    void MailPort(long port) override;
    void HTMLFormat(bool html) override { message_.html = html; }
    void SenderAddress(const std::string& address) override;
    void SenderName(const std::string& name) override;
    void AddRecipient(const std::string& address, const std::string& name) override;
    void AddCc(const std::string& address, const std::string& name) override;
    void AddBcc(const std::string& address, const std::string& name) override;
    void MailSubject(const std::string& subject) override { message_.subject = CleanSubject(subject); }
    void MailBody(const std::string& body) override { message_.body = body; }
    void Deliver() override;

    // How long Deliver may take in all, in milliseconds.
    void SetTimeLimit(long ms) { timeLimitMs_ = ms; }
    // Run between waits while Deliver waits for the server, so that the
    // program's windows stay alive (null: just wait).
    void SetWhileWaiting(std::function<void()> pump) { whileWaiting_ = std::move(pump); }

    const Message& message() const { return message_; }

private:
    Mailbox Checked(const std::string& address, const std::string& name, const char* what) const;

    Message message_;
    std::string server_;
    long port_ = 25;
    long timeLimitMs_ = kDefaultTimeLimitMs;
    std::function<void()> whileWaiting_;
};

}  // namespace smtp
