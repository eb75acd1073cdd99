#pragma once
// Sending the page-change alert and the options dialog's test message by
// e-mail, through a mail component made anew for every message.
#include <string>
#include <vector>

namespace tabrelle {

// Sends one message to the ";"-separated recipients on server port 25.
// `sender` is an address, or a display name followed by "<address>".
// True when the mail component took and delivered it; on a failure the
// error is reported (when showErrors) and the answer is False.
bool SendEMailAlert(const std::string& body, const std::string& subject, const std::string& recipients,
                    const std::string& server, const std::string& sender, bool showErrors, bool html);
// Plain text to MailAddress through SMTPServer from SMTPFrom, errors shown.
bool SendAlertMail(const std::string& body, const std::string& subject);
// True when SMTPServer and SMTPFrom are both set; otherwise says so.
bool CheckSMTPConfigured();

// The pieces of the sending, for the dialog and the tests.
struct SenderParts {
    bool ok = false;      // false: "<" without a ">" after it
    std::string address;  // between "<" and ">", or the whole text
    std::string name;     // what comes before "<", as it is
};
SenderParts SplitSender(const std::string& sender);
// The recipients with blanks trimmed, empty ones left out.
std::vector<std::string> SplitRecipients(const std::string& recipients);
// The body as it is sent: plain text gets the date after it, HTML the
// document type line before it.
std::string AlertMailBody(const std::string& body, bool html, const std::string& date);

}  // namespace tabrelle
