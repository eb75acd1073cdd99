/*
 * Turns text from the update server into checked values, and holds the date, signature and wording
 * rules of the update check. Functions keep no state between calls, and malformed input comes back
 * as false, nullopt, null or zero. GetTokenValue cuts a value out of a page; ParseVersion,
 * SplitPatchEntries or SplitCommandLine can then break it up, and EntryFor picks the patch for the
 * running version. UpdateSignatureChecks joins the offer's terms to the patch bytes before
 * verifying, so the signature covers both. LucDate and HourBoundaries together decide when an
 * automatic check is due.
 */
#include "app/features/update/update_rules.h"

#include <sodium.h>
#include <wx/datetime.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/foundation/utilities.h"
#include "platform/com/variant.h"

namespace tabrelle::update {

namespace {

// Changes bytes one for one, so an offset found in the lowered text is valid in the original;
// GetTokenValue depends on that. The unsigned char cast is needed because tolower is undefined for
// negative values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Keeps empty parts and returns at least one: "a||b" gives three parts and "" gives one empty
// part. Callers that count parts rely on this.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = text.find(sep, at);
        parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        at = next + 1;
    }
}

// False for empty text. Signs and spaces fail too, so the std::stol calls behind this test always
// have digits to convert.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Division rounding towards minus infinity.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// Finds the token without regard to case and returns the text up to the next '<'. With
// "VTBL3=2.1.0<" and the token "VTBL3=", start is 6, end is 11 and the value is "2.1.0". A missing
// '<' is a failure, so a page cut off in mid-value yields nothing.
bool GetTokenValue(const std::string& text, const std::string& token, std::string& value) {
    value.clear();
    if (token.empty()) return false;
    const std::size_t at = Lower(text).find(Lower(token));
    // The token must begin within the first 32767 characters.
    if (at == std::string::npos || at + 1 > 32767) return false;
    const std::size_t start = at + token.size();
    if (start + 1 >= text.size()) return false;
    const std::size_t end = text.find('<', start + 1);
    if (end == std::string::npos) return false;
    value = text.substr(start, end - start);
    return true;
}

// Takes the number between the first two spaces of the first line: "HTTP/1.1 200 OK" gives 200. A
// line without the second space fails, and code is 0 on every failure.
bool GetStatusCode(const std::string& header, std::int16_t& code) {
    code = 0;
    const std::size_t lineEnd = header.find("\r\n");
    if (lineEnd == std::string::npos) return false;
    const std::string line = header.substr(0, lineEnd);
    const std::size_t first = line.find(' ');
    if (first == std::string::npos) return false;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string::npos) return false;
    const std::string number = line.substr(first + 1, second - first - 1);
    // The length limit comes before std::stol so that the conversion cannot overflow; the 32767
    // test then keeps the value within int16.
    if (!AllDigits(number) || number.size() > 5) return false;
    const long n = std::stol(number);
    if (n > 32767) return false;
    code = static_cast<std::int16_t>(n);
    return true;
}

// Takes the text between the first '[' and the next ']'. "[]" counts as Found with an empty name,
// so Found alone does not mean there is a name.
Bracket PageNameFromBrackets(const std::string& page, std::string& name) {
    name.clear();
    const std::size_t open = page.find('[');
    if (open == std::string::npos) return Bracket::Missing;
    const std::size_t close = page.find(']', open + 1);
    if (close == std::string::npos) return Bracket::Missing;
    name = page.substr(open + 1, close - open - 1);
    return Bracket::Found;
}

// Rejects spaces and control characters, CR and LF among them, since these would split or end an
// HTTP request line. Empty text and bytes from 0x80 up pass.
bool FitsRequestLine(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

std::optional<Version> ParseVersion(const std::string& text) {
    const auto parts = Split(text, '.');
    if (parts.size() != 3) return std::nullopt;
    std::int16_t n[3];
    for (int i = 0; i < 3; ++i) {
        std::string p = parts[static_cast<std::size_t>(i)];
        while (!p.empty() && p.front() == ' ') p.erase(p.begin());
        while (!p.empty() && p.back() == ' ') p.pop_back();
        if (!AllDigits(p) || p.size() > 5) return std::nullopt;
        const long v = std::stol(p);
        if (v > 32767) return std::nullopt;
        n[i] = static_cast<std::int16_t>(v);
    }
    return Version{n[0], n[1], n[2]};
}

// The first part that differs decides: 2.1.0 is newer than 2.0.9. Equal versions are not newer.
bool IsNewer(const Version& s, const Version& r) {
    if (s.major != r.major) return s.major > r.major;
    if (s.minor != r.minor) return s.minor > r.minor;
    return s.revision > r.revision;
}

std::string VersionText(const Version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

// Entries are separated by '|' and their three fields by ':'. An empty value or a trailing '|'
// fails, because Split then yields an entry with a single part. After a failure, entries may still
// hold the ones read before the bad one.
bool SplitPatchEntries(const std::string& value, std::vector<PatchEntry>& entries) {
    entries.clear();
    for (const std::string& e : Split(value, '|')) {
        const auto parts = Split(e, ':');
        if (parts.size() != 3) return false;
        entries.push_back({parts[0], parts[1], parts[2]});
    }
    return true;
}

// Compares text, so an entry written "2.00.4" does not match version 2.0.4. The first match wins.
// The pointer refers into the vector and is valid only until that vector changes.
const PatchEntry* EntryFor(const std::vector<PatchEntry>& entries, const Version& running) {
    const std::string v = VersionText(running);
    for (const PatchEntry& e : entries)
        if (e.version == v) return &e;
    return nullptr;
}

// Zero stands for an unusable size. Fifteen digits fit in int64, so std::stoll cannot overflow.
std::int64_t PatchSize(const std::string& sizeText) {
    if (!AllDigits(sizeText) || sizeText.size() > 15) return 0;
    return std::stoll(sizeText);
}

// Keeps a server-supplied name inside the folder it is joined to: no separators of either kind and
// no "..", even within a name such as "a..b". A leading '-' is refused because a program could
// take it for an option.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.front() == '-') return false;
    if (name.find("..") != std::string::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

// The comparison is exact and resolves no paths. A folder passed with a trailing slash gives a
// double slash, which would match only an application written the same way.
bool NamesThePatch(const std::string& application, const std::string& patchName, const std::string& folder) {
    if (!IsPlainFileName(patchName)) return false;
    return application == patchName || application == folder + "/" + patchName;
}

// Splits on spaces alone and drops the empty parts left by repeated spaces. Quotes have no special
// meaning, so an argument cannot contain a space.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    for (const std::string& a : Split(commandLine, ' '))
        if (!a.empty()) args.push_back(a);
    return args;
}

// Counts clock hours crossed, not elapsed hours: 12:59 to 13:01 gives 1, 13:00 to 13:59 gives 0.
// The result is negative when to lies in an earlier hour than from.
std::int64_t HourBoundaries(double from, double to) {
    // Whole seconds first, so 13:00:00 is not read as 12:59:59.999.
    const auto seconds = [](double d) { return static_cast<std::int64_t>(std::llround(d * 86400.0)); };
    return FloorDiv(seconds(to), 3600) - FloorDiv(seconds(from), 3600);
}

// Unreadable text counts as 1970, which makes a check due. Because boundaries are counted, a last
// check at 08:59 is due again at 21:00 (21 - 8 = 13).
bool AutomaticCheckDue(const std::string& luc, double now) {
    return HourBoundaries(LucDate(luc).value_or(DateFromParts(1970, 1, 1, 0, 0, 0)), now) >= 13;
}

std::string DateTimeText(double date) {
    // Rounds to whole seconds before splitting, so the time can never show 60 seconds. FloorDiv
    // keeps rest between 0 and 86399 for negative dates too: -0.25 becomes day -1 and 64800
    // seconds.
    const std::int64_t secs = std::llround(date * 86400.0);
    const std::int64_t days = FloorDiv(secs, 86400);
    const std::int64_t rest = secs - days * 86400;
    // Day 0 is 30 December 1899; the calendar date through the Julian day.
    wxDateTime day(static_cast<double>(days) + 2415018.5 + 0.5);
    // The Julian day above falls on noon UTC, so reading it in UTC gives the same calendar day in
    // any local time zone.
    const wxDateTime::Tm t = day.GetTm(wxDateTime::UTC);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, static_cast<int>(t.mon) + 1,
                  static_cast<int>(t.mday), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

namespace {
// The month is tested before it is used as an index into kDays.
bool ValidDate(long y, long m, long d) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}
}  // namespace

// Reads a stored date whose field order is unknown: year first, or month and day in either order
// before a four-digit year. Missing time fields count as zero. Month names give nullopt.
std::optional<double> LucDate(const std::string& text) {
    // The numbers in order, each with its length, and whether a PM or AM follows.
    std::vector<std::pair<long, std::size_t>> numbers;
    bool pm = false, am = false;
    const std::string lower = Lower(text);
    for (std::size_t i = 0; i < lower.size();) {
        if (std::isdigit(static_cast<unsigned char>(lower[i]))) {
            std::size_t j = i;
            while (j < lower.size() && std::isdigit(static_cast<unsigned char>(lower[j])) && j - i < 9) ++j;
            // A run of more than nine digits is refused, which keeps std::stol within a 32-bit
            // long.
            if (j < lower.size() && std::isdigit(static_cast<unsigned char>(lower[j]))) return std::nullopt;
            numbers.emplace_back(std::stol(lower.substr(i, j - i)), j - i);
            i = j;
        } else if (lower.compare(i, 2, "pm") == 0 || lower.compare(i, 4, "p.m.") == 0) {
            pm = true;
            i += lower[i + 1] == '.' ? 4 : 2;
        } else if (lower.compare(i, 2, "am") == 0 || lower.compare(i, 4, "a.m.") == 0) {
            am = true;
            i += lower[i + 1] == '.' ? 4 : 2;
        } else if (std::isalpha(static_cast<unsigned char>(lower[i]))) {
            if (lower[i] != 't' || numbers.size() != 3) return std::nullopt;  // only the ISO "T"
            ++i;
        } else {
            ++i;
        }
    }
    if (numbers.size() < 3 || numbers.size() > 6 || (pm && am)) return std::nullopt;
    long hour = numbers.size() > 3 ? numbers[3].first : 0;
    const long minute = numbers.size() > 4 ? numbers[4].first : 0;
    const long second = numbers.size() > 5 ? numbers[5].first : 0;
    if (pm || am) {
        if (hour < 1 || hour > 12) return std::nullopt;
        // On the 12-hour clock 12 AM becomes 0 and 12 PM stays 12; 1 PM becomes 13.
        hour = (hour % 12) + (pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const auto at = [&](long y, long m, long d) {
        return DateFromParts(static_cast<int>(y), static_cast<unsigned>(m), static_cast<unsigned>(d),
                             static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
    };
    const long a = numbers[0].first, b = numbers[1].first, c = numbers[2].first;
    if (numbers[0].second == 4) {  // year first
        if (!ValidDate(a, b, c)) return std::nullopt;
        return at(a, b, c);
    }
    if (numbers[2].second != 4) return std::nullopt;
    std::optional<double> best;
    if (ValidDate(c, a, b)) best = at(c, a, b);  // month first
    if (ValidDate(c, b, a)) {                     // day first
        const double dayFirst = at(c, b, a);
        // When both orders are valid, the earlier date wins: 2/3/2024 is read as 3 February, not 2
        // March. The earlier reading can only make a check due sooner.
        if (!best || dayFirst < *best) best = dayFirst;
    }
    return best;
}

// A comma goes in wherever the digits left are a multiple of three: 1234567 gives 1,234,567.
std::string GroupedNumber(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// An unknown size shows as 0. Clamping holds the result at 100 when more arrives than was
// announced.
int ProgressPercent(std::int64_t received, std::int64_t size) {
    if (size <= 0) return 0;
    const double p = std::nearbyint(static_cast<double>(received) / (static_cast<double>(size) / 100.0));
    return static_cast<int>(std::clamp(p, 0.0, 100.0));
}

namespace {
std::optional<std::vector<std::uint8_t>> FromBase64(std::string text, std::size_t want) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(text.begin());
    std::vector<std::uint8_t> out(want + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    // Because end is passed, decoding may stop early at a foreign character without an error; the
    // checks on end and len are what reject trailing text and wrong lengths.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || len != want)
        return std::nullopt;
    out.resize(want);
    return out;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeSignature(const std::vector<std::uint8_t>& bytes) {
    // Exactly 64 bytes are taken as the raw signature. Its Base64 form is 88 characters long, so
    // the two cannot be confused.
    if (bytes.size() == crypto_sign_BYTES) return bytes;
    return FromBase64(std::string(bytes.begin(), bytes.end()), crypto_sign_BYTES);
}

std::optional<std::vector<std::uint8_t>> DecodeKey(const std::string& base64) {
    return FromBase64(base64, crypto_sign_PUBLICKEYBYTES);
}

bool SignatureChecks(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& signatureBytes,
                     const std::string& keyBase64) {
    // Returns 1 when the library is already initialised, so only a negative result is a failure.
    if (sodium_init() < 0) return false;
    const auto sig = DecodeSignature(signatureBytes);
    const auto key = DecodeKey(keyBase64);
    if (!sig || !key) return false;
    return crypto_sign_verify_detached(sig->data(), file.data(), file.size(), key->data()) == 0;
}

// Each term is preceded by its length in bytes, so text cannot move between neighbours unnoticed:
// "ab","c" gives 2:ab and 1:c, while "a","bc" gives 1:a and 2:bc. The signer must build identical
// bytes, so changing the order or heading invalidates existing signatures.
std::string SignedPrefix(const SignedTerms& t) {
    std::string out = "Tabrelle update 1\n";
    for (const std::string* term : {&t.newest, &t.from, &t.fileName, &t.application, &t.commandLine})
        out += std::to_string(term->size()) + ":" + *term + "\n";
    return out;
}

// A signature made over the patch alone fails here, as does one made for other terms.
bool UpdateSignatureChecks(const SignedTerms& terms, const std::vector<std::uint8_t>& patch,
                           const std::vector<std::uint8_t>& signatureBytes, const std::string& keyBase64) {
    const std::string prefix = SignedPrefix(terms);
    std::vector<std::uint8_t> message;
    message.reserve(prefix.size() + patch.size());
    message.assign(prefix.begin(), prefix.end());
    message.insert(message.end(), patch.begin(), patch.end());
    return SignatureChecks(message, signatureBytes, keyBase64);
}

std::string DownloadFailedText() {
    return std::string("Could not download the update file from Corvalen web site - Please try again later, ") +
           "\r\n\r\n" + "or, e-mail " + kSupportAddress + ", " + "\r\n\r\n" + "or, go to " + kProductPage +
           " and visit the support page for instructions on manually downloading the update.";
}

std::string ParseFailureText(const std::string& what) {
    return "Critical Error - cannot continue - " + what + "\r\n\r\nGoto " + kProductPage + " or e-mail " +
           kSupportAddress + " for instruction on manually downloading and installing the update.";
}

// The message is inserted unchanged, while the size is grouped by thousands.
std::string UpdateQuestion(const std::string& message, std::int64_t size) {
    return "There is an update available for Tabrelle.\r\n\r\n" + message +
           "\r\n\r\nThe size of the Patch file is: " + GroupedNumber(size) +
           " bytes\r\n\r\nDo you wish to Download and install the Update?";
}

std::string NoThanksText() {
    return "At anytime, you may goto \"Help|Check for Tabrelle Updates\" in the menu to "
           "manually check for and download updates";
}

}  // namespace tabrelle::update
