/*
 * Turns a message into mail text and hands it to an SMTP server through libcurl. The setters here
 * check a value before storing it, so Deliver has only to look for what is still empty. Deliver
 * has ComposeMessage build headers and body as one string, which ReadUpload feeds to libcurl in
 * pieces while Watch listens for a refusal line. Recipients are used twice: To and Cc as headers
 * for the reader, and all three lists as the envelope, the only place where Bcc appears. Bad
 * values and failed deliveries leave as SmtpError.
 */
#include "platform/smtp/smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace smtp {
namespace {

constexpr std::size_t kMaxWordBytes = 45;  // 60 Base64 characters: a word stays within 75

// Takes an unsigned char so that UTF-8 bytes from 0x80 up do not turn negative and count as below
// 0x20.
bool IsCtl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Three bytes become four characters, and a shorter rest is padded with "=": "Man" gives "TWFu",
// "Ma" gives "TWE=" and "M" gives "TQ==". The casts to unsigned char keep a byte from 0x80 up from
// spreading its sign over the other bits.
std::string Base64(const std::string& in) {
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const std::uint32_t v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                                static_cast<unsigned char>(in[i + 2]);
        for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
    }
    if (i < in.size()) {
        std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Cuts UTF-8 text into pieces of at most kMaxWordBytes, never inside a character.
std::vector<std::string> WordChunks(const std::string& text) {
    std::vector<std::string> chunks;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.size(), start + kMaxWordBytes);
        // When the byte after the cut continues a character (10xxxxxx), the cut moves back to
        // where that character starts. With 44 letters and a two-byte character, the cut at 45
        // falls inside it and moves to 44, giving pieces of 44 and 2 bytes. Stopping at start + 1
        // keeps the loop advancing on text that is not valid UTF-8.
        if (end < text.size())
            while (end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        chunks.push_back(text.substr(start, end - start));
        start = end;
    }
    return chunks;
}

// Tells whether text may stand in a header as it is. "=?" is refused even in ASCII, because a mail
// reader would take it for the start of an encoded word. A line break is refused too, so it ends
// up inside Base64 and cannot begin a header line of its own.
bool PlainHeaderText(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
    return text.find("=?") == std::string::npos;
}

std::string EncodedWords(const std::string& text) {
    std::string out;
    for (const std::string& chunk : WordChunks(text)) {
        // A fold between the words keeps the lines short: 45 bytes give 60 characters, and the
        // markers add 12, so a word is at most 72 long. Readers drop the white space between
        // neighbouring encoded words, so the pieces join up again without a gap.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(chunk) + "?=";
    }
    return out;
}

std::string Hex2(unsigned char c) {
    static const char* const kHex = "0123456789ABCDEF";
    return std::string{'=', kHex[c >> 4], kHex[c & 15]};
}

// libcurl's global set-up is for the whole process, so all mailers share this flag.
std::once_flag curlInit;

// The reading position within the mail text. The text is borrowed and must outlive the transfer.
struct Upload {
    const std::string* text;
    std::size_t at = 0;
};

// Called by libcurl whenever it has room to send. It copies what fits and moves on; once the text
// is used up, n is 0, which libcurl takes as the end of the upload.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* up = static_cast<Upload*>(data);
    const std::size_t n = std::min(size * count, up->text->size() - up->at);
    std::memcpy(buffer, up->text->data() + up->at, n);
    up->at += n;
    return n;
}

// Keeps the server's first refusal line, for the description of a refusal.
int Watch(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* refusal = static_cast<std::string*>(user);
    // libcurl passes the server's reply lines as incoming headers, and a first digit of 4 or 5
    // marks a refusal. Once one is kept, later ones are ignored.
    if (type != CURLINFO_HEADER_IN || !refusal->empty() || size == 0 || (data[0] != '4' && data[0] != '5')) return 0;
    // The data has no closing NUL, so its size must be given.
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    *refusal = line;
    return 0;
}

bool ValidServer(const std::string& s) {
    if (s.empty() || s.size() > 253) return false;
    if (s.front() == '[') {  // an IPv6 literal
        if (s.back() != ']' || s.size() < 4) return false;
        return std::all_of(s.begin() + 1, s.end() - 1,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    }
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

// Sixteen random hex digits and the time in seconds make the left part. The right part is what
// follows the last "@" of the sender; without an "@", or with nothing after it, a fixed local name
// stands in, so the id always has both halves.
std::string MessageId(const std::string& sender) {
    std::random_device rd;
    std::uniform_int_distribution<std::uint32_t> d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%08x%08x.%lld", d(rd), d(rd), static_cast<long long>(std::time(nullptr)));
    const auto at = sender.rfind('@');
    const std::string domain = at != std::string::npos && at + 1 < sender.size() ? sender.substr(at + 1)
                                                                                 : std::string("tabrelle.localhost");
    return "<" + std::string(buf) + "@" + domain + ">";
}

std::string MailboxList(const std::vector<Mailbox>& boxes) {
    std::string out;
    for (const Mailbox& b : boxes) {
        // One mailbox to a line. The space after the break marks the line as a continuation of the
        // same header.
        if (!out.empty()) out += ",\r\n ";
        out += FormatMailbox(b);
    }
    return out;
}

}  // namespace

// firstLineUsed is the length of the header name already on the line. The 998 is the most a mail
// line may hold without its line end: after the 9 characters of "Subject: ", 989 plain characters
// stay as they are, and 990 are encoded and thereby folded.
std::string EncodeUnstructured(const std::string& text, std::size_t firstLineUsed) {
    if (PlainHeaderText(text) && firstLineUsed + text.size() <= 998) return text;
    return EncodedWords(text);
}

std::string FormatMailbox(const Mailbox& box) {
    if (box.name.empty()) return box.address;
    std::string phrase;
    // A plain name is quoted so that commas or brackets in it do not split the address list;
    // quotes and backslashes inside get a backslash, so a"b becomes "a\"b". Other names become
    // encoded words, left without quotes because readers do not decode them inside a quoted
    // string.
    if (PlainHeaderText(box.name)) {
        phrase = "\"";
        for (char c : box.name) {
            if (c == '"' || c == '\\') phrase += '\\';
            phrase += c;
        }
        phrase += '"';
    } else {
        phrase = EncodedWords(box.name);
    }
    return phrase + " <" + box.address + ">";
}

// Works line by line, so that CRLF, a lone CR and a lone LF all come out as CRLF. Within a line,
// "=", control characters and bytes above 126 are written as "=" and two hex digits. So is a space
// or tab at the end, which mail systems may strip, and a dot at the start, which SMTP treats
// specially.
std::string QuotedPrintable(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t i = 0;
    while (i <= text.size()) {
        // One line of the text, without its line end.
        std::size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        std::size_t lineLen = 0;
        for (std::size_t k = i; k < end; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            const bool last = k + 1 == end;
            std::string token;
            if (c == '=' || c > 126 || (c < 32 && c != '\t') || ((c == ' ' || c == '\t') && last) ||
                (c == '.' && lineLen == 0))
                token = Hex2(c);
            else
                token.assign(1, static_cast<char>(c));
            // Room for the soft break's "=" unless this is the line's last token.
            const std::size_t limit = last ? 76 : 75;
            if (lineLen + token.size() > limit) {
                out += "=\r\n";
                lineLen = 0;
                // The soft break has put this dot at the start of a line, where the test above
                // could not foresee it.
                if (c == '.') token = Hex2(c);
            }
            out += token;
            lineLen += token.size();
        }
        if (end >= text.size()) break;
        out += "\r\n";
        // CRLF is one line end and is stepped over as a whole; otherwise it would give an
        // additional empty line.
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (i == text.size()) break;
    }
    return out;
}

std::string MailDate(std::int64_t unixTime) {
    // Fixed English names, since the mail format demands them whatever the locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    localtime_r(&t, &local);
    // Minutes east of UTC. The sign is split off before dividing, so -12600 seconds become -210
    // minutes and print as "-0330".
    const long offset = local.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                  kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    return buf;
}

// Bcc recipients are left out on purpose, since every recipient can read this text. The date and
// the id come in as arguments, so the same input gives the same output within one locale-free
// format.
std::string ComposeMessage(const Message& m, const std::string& date, const std::string& messageId) {
    std::string h;
    h += "Date: " + date + "\r\n";
    h += "From: " + FormatMailbox(m.from) + "\r\n";
    if (!m.to.empty()) h += "To: " + MailboxList(m.to) + "\r\n";
    if (!m.cc.empty()) h += "Cc: " + MailboxList(m.cc) + "\r\n";
    h += "Subject: " + EncodeUnstructured(m.subject, 9) + "\r\n";
    h += "Message-ID: " + messageId + "\r\n";
    h += "MIME-Version: 1.0\r\n";
    h += std::string("Content-Type: ") + (m.html ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    h += "Content-Transfer-Encoding: quoted-printable\r\n";
    h += "\r\n";
    h += QuotedPrintable(m.body);
    // The text must end in a complete line. A body "hi" gets a CRLF, while an empty one already
    // ends in the blank line after the headers.
    if (h.size() < 2 || h.compare(h.size() - 2, 2, "\r\n") != 0) h += "\r\n";
    return h;
}

// Returns "" when the address can be used, else a sentence for the user. The address is later
// written between "<" and ">" for the server and into comma-separated lists, so characters that
// would end it early are refused. Whether it has an "@" is not checked.
std::string AddressProblem(const std::string& address) {
    if (address.empty()) return "The e-mail address is empty.";
    for (unsigned char c : address) {
        if (IsCtl(c)) return "The e-mail address \"" + address + "\" holds a control character.";
        if (c == ' ' || c == '<' || c == '>' || c == ',' || c == ';')
            return "The e-mail address \"" + address + "\" holds a character that no address may hold.";
    }
    return "";
}

// Stricter than CleanSubject: a tab is refused here as well, and the name is reported, not
// repaired.
std::string NameProblem(const std::string& name) {
    for (unsigned char c : name)
        if (IsCtl(c)) return "The name \"" + name + "\" holds a control character (such as a line break).";
    return "";
}

// Repairs instead of refusing, one space for each control character: "a", CR, LF, "b" becomes "a",
// two spaces, "b".
std::string CleanSubject(const std::string& subject) {
    std::string s = subject;
    for (char& c : s)
        if (IsCtl(static_cast<unsigned char>(c)) && c != '\t') c = ' ';
    return s;
}

// Constructing a mailer is what starts libcurl, so it is ready before any Deliver, and call_once
// lets several threads make their first mailer together.
SmtpMailer::SmtpMailer() { std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); }); }

SmtpMailer::~SmtpMailer() = default;

// As in the other setters, the check comes before the assignment, so a refused value leaves the
// former one in place.
void SmtpMailer::MailServer(const std::string& server) {
    if (!ValidServer(server)) throw SmtpError(kErrInvalidValue, "The mail server name \"" + server + "\" is not valid.");
    server_ = server;
}

void SmtpMailer::MailPort(long port) {
    if (port < 1 || port > 65535) throw SmtpError(kErrInvalidValue, "The mail port must be from 1 to 65535.");
    port_ = port;
}

void SmtpMailer::SenderAddress(const std::string& address) {
    if (std::string p = AddressProblem(address); !p.empty()) throw SmtpError(kErrInvalidValue, "Sender: " + p);
    message_.from.address = address;
}

void SmtpMailer::SenderName(const std::string& name) {
    if (std::string p = NameProblem(name); !p.empty()) throw SmtpError(kErrInvalidValue, "Sender: " + p);
    message_.from.name = name;
}

// Shared by the three recipient lists; what names the list in the error. The address is checked
// first, and a name problem is reported only when the address is good. Because it throws before
// push_back, a refused recipient is not added.
Mailbox SmtpMailer::Checked(const std::string& address, const std::string& name, const char* what) const {
    std::string p = AddressProblem(address);
    if (p.empty()) p = NameProblem(name);
    if (!p.empty()) throw SmtpError(kErrInvalidValue, std::string(what) + ": " + p);
    return {address, name};
}

void SmtpMailer::AddRecipient(const std::string& address, const std::string& name) {
    message_.to.push_back(Checked(address, name, "To"));
}

void SmtpMailer::AddCc(const std::string& address, const std::string& name) {
    message_.cc.push_back(Checked(address, name, "Cc"));
}

void SmtpMailer::AddBcc(const std::string& address, const std::string& name) {
    message_.bcc.push_back(Checked(address, name, "Bcc"));
}

// Blocks until the transfer ends. The message is kept afterwards, so a second call sends it again
// with a new date and id. Recipients of any one list are enough.
void SmtpMailer::Deliver() {
    if (server_.empty()) throw SmtpError(kErrInvalidValue, "No mail server was given.");
    if (message_.from.address.empty()) throw SmtpError(kErrInvalidValue, "No sender address was given.");
    if (message_.to.empty() && message_.cc.empty() && message_.bcc.empty())
        throw SmtpError(kErrInvalidValue, "The message has no recipients.");

    const std::string text =
        ComposeMessage(message_, MailDate(std::time(nullptr)), MessageId(message_.from.address));
    // upload, refusal and errorText are handed to libcurl by address and must stay alive until the
    // handle is cleaned up.
    Upload upload{&text};
    std::string refusal;
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* rcpt = nullptr;
    // This is the envelope, which decides who gets the mail. An address that stands in two lists
    // is entered twice.
    for (const auto* list : {&message_.to, &message_.cc, &message_.bcc})
        for (const Mailbox& b : *list) rcpt = curl_slist_append(rcpt, ("<" + b.address + ">").c_str());
    const std::string url = "smtp://" + server_ + ":" + std::to_string(port_);
    const std::string from = "<" + message_.from.address + ">";

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp");
    // An empty string turns proxies off, including one named in the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for its time limits, which would disturb a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl does not copy this list, so it is freed only after the handle.
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    // Limits the whole transfer, not just the wait for a single reply.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeLimitMs_);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeLimitMs_);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);  // only so that the reply lines reach Watch
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Watch);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &refusal);
    curl_multi_add_handle(multi, easy);

    CURLcode result = CURLE_OK;
    // The multi interface is used so that whileWaiting_ gets its turn on this same thread between
    // steps; the time it takes holds up the transfer.
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            // Assumed until a finished message says otherwise, so a transfer that ends without a
            // result does not pass for a success.
            result = CURLE_RECV_ERROR;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            break;
        }
        // Returns early when the socket has something to do. The shorter wait of 10 ms keeps the
        // callback frequent; without one, 100 ms is enough.
        curl_multi_poll(multi, nullptr, 0, whileWaiting_ ? 10 : 100, nullptr);
        if (whileWaiting_) whileWaiting_();
    }
    long reply = 0;
    // Has to be read before the handle is cleaned up, which also discards the last reply code.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(rcpt);

    if (result == CURLE_OK) return;
    // A reply such as 550 becomes the error number itself, with the server's own line as the
    // reason. A failure after a good reply such as 250, or before any reply, goes on to the
    // libcurl errors below.
    if (reply >= 400 && reply <= 599)
        throw SmtpError(static_cast<std::int32_t>(reply), "The mail server refused the message: " + refusal);
    // The buffer holds the more exact text but may be empty, and then the general text for the
    // code is used.
    std::string what = errorText[0] ? errorText : curl_easy_strerror(result);
    if (result == CURLE_OPERATION_TIMEDOUT)
        what = "The mail server did not answer within " + std::to_string(timeLimitMs_ / 1000) + " seconds (" + what +
               ").";
    // The base is added to libcurl's own code, so a timeout, code 28, is reported as
    // kCurlErrorBase + 28.
    throw SmtpError(kCurlErrorBase + static_cast<std::int32_t>(result), what);
}

}  // namespace smtp
