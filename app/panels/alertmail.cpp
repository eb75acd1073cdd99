/*
 * Sends one alert or test message over SMTP and turns failures into a False answer. The sender and
 * recipient texts are first cut into plain addresses, then handed to a mailer that lives for just
 * this message. Window events are pumped between the steps and during the wait for the server, so
 * other program code can run before the call returns. The shorter alert entry takes its addresses
 * from the global settings, which a caller can check beforehand.
 */
#include "app/panels/alertmail.h"

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "platform/smtp/smtp.h"

namespace tabrelle {

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr long kSmtpPort = 25;

// Text of blanks alone gives an empty string; past that check a last non-blank is certain to
// exist.
std::string Trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}
}  // namespace

SenderParts SplitSender(const std::string& sender) {
    SenderParts parts;
    const auto open = sender.find('<');
    if (open == std::string::npos) {
        parts.ok = true;
        parts.address = sender;
        return parts;
    }
    const auto close = sender.find('>', open);
    if (close == std::string::npos) return parts;
    parts.ok = true;
    parts.name = sender.substr(0, open);
    parts.address = sender.substr(open + 1, close - open - 1);
    return parts;
}

std::vector<std::string> SplitRecipients(const std::string& recipients) {
    std::vector<std::string> list;
    std::size_t start = 0;
    for (;;) {
        const auto end = recipients.find(';', start);
        // The last piece has no ";" after it and runs to the end of the text. " a ;b;" gives "a",
        // "b" and an empty piece, which is dropped.
        std::string piece = Trimmed(recipients.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!piece.empty()) list.push_back(std::move(piece));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return list;
}

std::string AlertMailBody(const std::string& body, bool html, const std::string& date) {
    if (html) return std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">") + kCrLf + body;
    return body + kCrLf + date;
}

bool SendEMailAlert(const std::string& body, const std::string& subject, const std::string& recipients,
                    const std::string& server, const std::string& sender, bool showErrors, bool html) {
    try {
        smtp::SmtpMailer mailer;
        const std::vector<std::string> list = SplitRecipients(recipients);
        mailer.MailServer(server);
        mailer.MailPort(kSmtpPort);
        mailer.HTMLFormat(html);
        const SenderParts from = SplitSender(sender);
        // Thrown inside the try, so a malformed sender is reported the same way as an error from
        // the mailer.
        if (!from.ok)
            throw smtp::SmtpError(smtp::kErrInvalidValue,
                                  "The sender \"" + sender + "\" has a \"<\" without a closing \">\".");
        mailer.SenderAddress(from.address);
        if (!from.name.empty()) mailer.SenderName(from.name);
        for (const std::string& to : list) {
            mailer.AddRecipient(to, "");
            PanelDoEvents(2);
        }
        mailer.MailSubject(subject);
        mailer.MailBody(AlertMailBody(body, html, DateText()));
        // Windows stay alive while the server answers.
        mailer.SetWhileWaiting([] { PanelDoEvents(1); });
        mailer.Deliver();
        PanelDoEvents(2);
        // Problems arrive as exceptions, so getting here means that Deliver came back without one.
        return true;
    } catch (const smtp::SmtpError& e) {
        if (showErrors)
            PanelReport("Sending EMail Alert - Error Number: " + std::to_string(e.Number()) + kCrLf + e.Description(),
                        true, false);
    } catch (...) {
        // Covers what is not an SMTP error; the number and text come from the exception being
        // handled.
        const TrappedError e = CurrentError();
        if (showErrors)
            PanelReport("Sending EMail Alert - Error Number: " + std::to_string(e.number) + kCrLf + e.description,
                        true, false);
    }
    return false;
}

bool SendAlertMail(const std::string& body, const std::string& subject) {
    return SendEMailAlert(body, subject, Settings.MailAddress, Settings.SMTPServer, Settings.SMTPFrom, true, false);
}

bool CheckSMTPConfigured() {
    // The recipient address is not looked at: a missing MailAddress still passes here.
    if (Settings.SMTPFrom.empty() || Settings.SMTPServer.empty()) {
        PanelReport("Simple Mail Transport Protocol (SMTP) Information is NOT CONFIGURED.  Please go to Options | "
                    "Tabrelle Options, select the EMail/SMTP Tab to configure the required settings",
                    true, false);
        return false;
    }
    return true;
}

}  // namespace tabrelle
