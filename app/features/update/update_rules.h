#pragma once
// What the update check decides, in plain code: reply tokens, versions,
// patch entries, the hours since the last check, names and command lines
// taken from the server, and the patch's signature.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabrelle::update {

// Settings under HKLM "Software\Corvalen\Tabrelle\Settings".
inline constexpr const char* kSettingsKey = "Software\\Corvalen\\Tabrelle\\Settings";
inline constexpr const char* kDefaultUpdateURL = "tblcommunicate.htm";
// Nothing is asked of a real server until one is named.
inline constexpr const char* kDefaultUpdateHost = "updates.tabrelle.example";
// Public half of the release key (Ed25519, Base64).
inline constexpr const char* kDefaultUpdateKey = "TIkzA64arRJh6WcZTxh4lTPIAfP9rbal4nT9IADkx6M=";

inline constexpr const char* kRequestType = "VTBL";
inline constexpr const char* kProductPage = "http://www.corvalen.example/tabrelle/";
inline constexpr const char* kSupportAddress = "support@corvalen.example";

// Caps of what the server may send.
inline constexpr std::size_t kPageCap = 1024u * 1024u;
inline constexpr std::size_t kPatchCap = 256u * 1024u * 1024u;

// A token's value: from the character after its "=" up to the first "<"
// found from the value's second character on; letter case ignored, first
// occurrence, nothing beyond character 32,767.
bool GetTokenValue(const std::string& text, const std::string& token, std::string& value);

// The number between the status line's first and second blank.
bool GetStatusCode(const std::string& header, std::int16_t& code);

// The page name between the first "[" and the first "]" after it.
enum class Bracket { Found, Missing };
Bracket PageNameFromBrackets(const std::string& page, std::string& name);

// A value that may go into the request line: no blank, no control character.
bool FitsRequestLine(const std::string& text);

struct Version {
    std::int16_t major = 0, minor = 0, revision = 0;
};
// Exactly three whole numbers separated by "."; each fits 16 bits.
std::optional<Version> ParseVersion(const std::string& text);
bool IsNewer(const Version& server, const Version& running);
std::string VersionText(const Version& v);

struct PatchEntry {
    std::string version, fileName, sizeText;
};
// Entries separated by "|", parts by ":"; false when an entry lacks three parts.
bool SplitPatchEntries(const std::string& value, std::vector<PatchEntry>& entries);
// The first entry for the running version.
const PatchEntry* EntryFor(const std::vector<PatchEntry>& entries, const Version& running);
// The size text as a number of bytes; 0 when it is none.
std::int64_t PatchSize(const std::string& sizeText);

// A plain base name for a file of the program folder.
bool IsPlainFileName(const std::string& name);
// The install application may only be the patch itself (by name or by its
// path in the program folder).
bool NamesThePatch(const std::string& application, const std::string& patchName, const std::string& folder);
// The install command line split at blanks.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Dates are days since 30 December 1899 with the time as the fraction.
// Hour boundaries crossed from `from` to `to` (negative when `to` is earlier).
std::int64_t HourBoundaries(double from, double to);
// An automatic check runs when LUC lies 13 or more hour boundaries back
// (an absent or unreadable LUC counts as 1 January 1970).
bool AutomaticCheckDue(const std::string& luc, double now);
// A date as LUC holds it: "YYYY-MM-DD HH:MM:SS", whatever the region.
std::string DateTimeText(double date);
// LUC read back: the fixed form, or an older value written in a regional
// numeric form (day and month in either order: when both readings are
// dates, the earlier one, so that a check comes sooner rather than never).
std::optional<double> LucDate(const std::string& text);

// "###,###,###,###,##0".
std::string GroupedNumber(std::int64_t n);
// Percentage of a known size, rounded, at most 100; 0 when the size is unknown.
int ProgressPercent(std::int64_t received, std::int64_t size);

// The signature (64 bytes, raw or Base64) and key (32 bytes in Base64).
std::optional<std::vector<std::uint8_t>> DecodeSignature(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> DecodeKey(const std::string& base64);
// Ed25519 check of the bytes; false for any malformed part.
bool SignatureChecks(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& signatureBytes,
                     const std::string& keyBase64);

// What decides what runs. The information page comes over plain HTTP, so the
// release key signs these together with the patch's bytes: a patch signed
// for other versions, another name or other arguments does not check.
struct SignedTerms {
    std::string newest;       // the offered version, as VersionText writes it
    std::string from;         // the running version the patch entry is for
    std::string fileName;     // the patch's name from its entry
    std::string application;  // the install application, as the page gives it
    std::string commandLine;  // the install command line, as the page gives it
};
// The bytes signed ahead of the patch's own: a first line, then each term as
// its length in decimal, ":", the term and a line feed.
std::string SignedPrefix(const SignedTerms& terms);
// The signature over SignedPrefix(terms) followed by the patch's bytes.
bool UpdateSignatureChecks(const SignedTerms& terms, const std::vector<std::uint8_t>& patch,
                           const std::vector<std::uint8_t>& signatureBytes, const std::string& keyBase64);

// Messages.
std::string DownloadFailedText();         // strings 139-141
std::string ParseFailureText(const std::string& what);
std::string UpdateQuestion(const std::string& message, std::int64_t size);
std::string NoThanksText();

}  // namespace tabrelle::update
