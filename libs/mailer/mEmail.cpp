/*
 * Turns the composer's fields into one message, hands it to the mail component and reports
 * failures. SendSmtpMessage sets server, sender, recipients, subject and body in that order and
 * then calls Deliver; a caught exception ends in a report with the last step number. Events run
 * between recipients and, with the component made here, while it waits, so a caller must expect
 * its own handlers to run before the call returns. The text routines prepare the body: HtmlLead
 * relies on CR LF line ends, which ToCrLf makes.
 */
#include "libs/mailer/mEmail.h"

#include "platform/winui/pump.h"
#include "shared/errorbox.h"
#include "shared/reghelpers_error.h"

namespace mailer {
namespace {

MailerFactory g_factory;

std::unique_ptr<smtp::IMailer> MakeMailer() {
    if (g_factory) return g_factory();
    auto m = std::make_unique<smtp::SmtpMailer>();
    m->SetWhileWaiting(&winui::DoEvents);
    return m;
}

// Keeps empty pieces and never returns an empty vector: "" gives one empty piece and "a;;b" gives
// "a", "" and "b". AddList relies on this when it reads parts[0].
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

void YieldTwice() {
    winui::DoEvents();
    winui::DoEvents();
}

// One recipient list: each piece that is not exactly empty is "address,
// name" or a plain address (sent without a name); the address and the name
// go to the component without outer blanks. A piece of blanks names nobody.
void AddList(const std::string& list, int& step, int pieceStep,
             void (smtp::IMailer::*add)(const std::string&, const std::string&), smtp::IMailer& mailer) {
    // step is the caller's variable, so a throw from here leaves the number of the current stage
    // for the report.
    for (const std::string& piece : Split(list, ';')) {
        step = pieceStep;
        if (!piece.empty()) {
            const auto parts = Split(piece, ',');
            // A trailing "; " leaves a piece of one blank and ends the send with this error, while
            // a trailing ";" leaves an exactly empty piece, which is skipped.
            if (parts.size() < 2 && TrimBlanks(piece).empty())
                throw tabrelle::VbError(tabrelle::kErrSubscript, "Ov_EMailer", "Subscript out of range");
            (mailer.*add)(TrimBlanks(parts[0]), parts.size() < 2 ? std::string() : TrimBlanks(parts[1]));
        }
        step = pieceStep + 1;
        YieldTwice();
    }
}

}  // namespace

void SetMailerFactory(MailerFactory factory) { g_factory = std::move(factory); }

std::string TrimBlanks(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

SenderParts ParseSender(const std::string& from) {
    SenderParts p;
    const auto lt = from.find('<');
    if (lt == std::string::npos) {
        p.address = TrimBlanks(from);
        return p;
    }
    p.bracketed = true;
    const auto gt = from.find('>', lt + 1);
    if (gt == std::string::npos) {
        p.closed = false;
        return p;
    }
    // The address ends at the first ">" after the "<"; what follows it is dropped.
    p.name = TrimBlanks(from.substr(0, lt));
    // For "Jo <ab>" the "<" is at 3 and the ">" at 6, so 6 - 3 - 1 = 2 characters are taken.
    p.address = TrimBlanks(from.substr(lt + 1, gt - lt - 1));
    return p;
}

bool SendSmtpMessage(const std::string& body, const std::string& subject, const std::string& toList,
                     const std::string& ccList, const std::string& bccList, const std::string& server,
                     const std::string& from, bool showErrors, bool isHtml) {
    int step = 1000;
    std::int32_t number = 0;
    std::string description;
    try {
        std::unique_ptr<smtp::IMailer> mailer = MakeMailer();
        step = 1011;
        mailer->MailServer(server);
        step = 1012;
        mailer->MailPort(25);
        step = 1013;
        mailer->HTMLFormat(isHtml);
        step = 1014;
        const SenderParts sender = ParseSender(from);
        step = 1016;
        if (sender.bracketed) {
            step = 1018;
            if (!sender.closed) {
                step = 1025;
                errorbox::MsgBox("Missing the Closing \">\" in the e-mail address!", errorbox::vbCritical, "Error");
                // Leaves the same way as other failures: with showErrors set, the report below
                // shows number 0 and debug code 1025.
                throw tabrelle::VbError(0, "", "");
            }
            step = 1020;
            step = 1021;
            step = 1022;
            mailer->SenderAddress(sender.address);
            step = 1023;
            mailer->SenderName(sender.name);
            step = 1024;
        } else {
            step = 1030;
            mailer->SenderAddress(sender.address);
        }
        step = 1031;
        // Codes 1032 and 1033 belong to the To list, 1036 and 1037 to cc, 1040 and 1041 to Bcc.
        AddList(toList, step, 1032, &smtp::IMailer::AddRecipient, *mailer);
        step = 1034;
        step = 1035;
        AddList(ccList, step, 1036, &smtp::IMailer::AddCc, *mailer);
        step = 1038;
        step = 1039;
        AddList(bccList, step, 1040, &smtp::IMailer::AddBcc, *mailer);
        step = 1042;
        mailer->MailSubject(subject);
        step = 1043;
        mailer->MailBody(body);
        step = 1044;
        mailer->Deliver();
        step = 1045;
        YieldTwice();
        step = 1050;
        return true;
    } catch (const smtp::SmtpError& e) {
        number = e.Number();
        description = e.Description();
    } catch (const tabrelle::VbError& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::exception& e) {
        // Other exceptions carry no number of their own, so a fixed one is reported.
        number = tabrelle::kErrInvalidCall;
        description = e.what();
    }
    if (showErrors)
        errorbox::MsgBox("Sending EMail Error in Tabrelle E-Mailer\r\nError Number: " + std::to_string(number) +
                             "\r\n" + description + "\r\n\r\nDebug Code: " + std::to_string(step) +
                             "\r\n\r\nFrom Address: " + from + "\r\nTo: " + toList + "\r\ncc: " + ccList +
                             "\r\nBcc: " + bccList + "\r\nSMTP Server: " + server,
                         errorbox::vbCritical, "Error");
    return false;
}

std::string ToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            // The LF of a pair is skipped, so text that already has CR LF comes out unchanged.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string TextToHtmlBreaks(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find("\r\n", start);
        if (at == std::string::npos) break;
        out.append(text, start, at - start);
        out += "<br>";
        start = at + 2;
    }
    // After a match start is at least 2, so 0 means there was no pair and the text goes back as it
    // is.
    if (start == 0) return text;
    out.append(text, start, std::string::npos);
    return out;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an added entity is not escaped again. Quotes pass
    // unchanged, which suits text between tags, not attribute values.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string HtmlLead(const std::string& typed) {
    // Escaping comes before the tags and breaks are added, or they would be escaped as well.
    // "a\r\nb" becomes "<p>a<br>b</p>", and the line end before "<hr>" stays because it is added
    // after the conversion.
    const std::string lead = typed.empty() ? "<p>     </p>" : "<p>" + HtmlEscape(typed) + "</p>";
    return TextToHtmlBreaks(lead) + "\r\n<hr>";
}

}  // namespace mailer
