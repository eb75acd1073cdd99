#pragma once
// Sending one composed message through the mail component, and the small
// text routines of the composer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/smtp/smtp.h"

namespace mailer {

// Makes the mail component for one message; tests put in a recording one.
using MailerFactory = std::function<std::unique_ptr<smtp::IMailer>()>;
// Null goes back to the real component, which lets events run while it waits.
void SetMailerFactory(MailerFactory factory);

// Sends one message. Failures are reported in one message box (when
// showErrors) naming the last step reached; true only when delivered.
bool SendSmtpMessage(const std::string& body, const std::string& subject, const std::string& toList,
                     const std::string& ccList, const std::string& bccList, const std::string& server,
                     const std::string& from, bool showErrors, bool isHtml);

// "\n" and lone "\r" as CR LF: the text box's line ends as they are sent.
std::string ToCrLf(const std::string& text);
// Every CR LF pair becomes "<br>".
std::string TextToHtmlBreaks(const std::string& text);
// &, < and > as entities, so typed text shows as typed inside HTML.
std::string HtmlEscape(const std::string& text);
// The start of a web-page message: the user's text as a paragraph, a rule.
std::string HtmlLead(const std::string& typed);

// The sender field read: the name (when the field has "<") and the address.
struct SenderParts {
    bool bracketed = false;  // the field holds "<"
    bool closed = true;      // a ">" follows the "<"
    std::string name, address;
};
SenderParts ParseSender(const std::string& from);

// Outer blanks and tabs removed.
std::string TrimBlanks(const std::string& s);

}  // namespace mailer
