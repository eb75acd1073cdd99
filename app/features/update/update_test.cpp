// The update check's decisions: reply tokens, versions, patch entries,
// the hours since the last check, server-given names and the signature.
#include "app/features/update/update_rules.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "app/foundation/utilities.h"
#include "platform/com/variant.h"

using namespace tabrelle;
using namespace tabrelle::update;

namespace {

// Feeds tables of literal inputs to the free functions of update_rules.h and compares their
// results, with no window, network or settings store. Each table row carries its expected outcome,
// and the failing input is streamed into the message so that a row can be found. The tests follow
// the data of a check: reply text, versions, patch entries, dates, display texts and finally the
// signature. They share no objects, but the region test changes the locale of the whole process
// and puts it back before its second table. The signature test makes its own key pairs.
TEST(UpdateTokens, ValuesRunToTheNextAngleBracket) {
    const std::string page =
        "<html>vtbl3=2.0.10<br>VTBL_M3=<b>Faster</b> start<br>VTBL_N3=2.0.4:p.run:10<p>VTBL_A3=x";
    struct Case {
        const char* token;
        bool found;
        const char* value;
    } cases[] = {
        {"VTBL3=", true, "2.0.10"},       // token written in lower case in the page
        {"VTBL_M3=", true, "<b>Faster"},  // a "<" right after "=" belongs to the value
        {"VTBL_N3=", true, "2.0.4:p.run:10"},
        {"VTBL_A3=", false, ""},          // no "<" after the value
        {"VTBL_C2.0.4=", false, ""},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that a failed lookup empties the output, so a caller cannot
        // go on with the value of an earlier token.
        std::string value = "stale";
        EXPECT_EQ(GetTokenValue(page, c.token, value), c.found) << c.token;
        EXPECT_EQ(value, c.value) << c.token;
    }
    std::string value;
    EXPECT_TRUE(GetTokenValue("VTBL3=1.2.3<VTBL3=9.9.9<", "VTBL3=", value));
    EXPECT_EQ(value, "1.2.3");  // first occurrence
    EXPECT_FALSE(GetTokenValue("VTBL3=<", "VTBL3=", value));  // no second character
    // One character is the shortest value found, because the search for "<" starts at the value's
    // second character: here that is the "<" itself.
    EXPECT_TRUE(GetTokenValue("VTBL3=x<", "VTBL3=", value));
    EXPECT_EQ(value, "x");
    // Nothing beyond character 32,767.
    EXPECT_TRUE(GetTokenValue(std::string(32766, ' ') + "VTBL3=1.2.3<", "VTBL3=", value));
    // 32,766 blanks put the token's first character at position 32,767, which still counts. One
    // more blank moves it to 32,768 and it is not found. The limit applies to where the token
    // starts, as the accepted value lies beyond it.
    EXPECT_FALSE(GetTokenValue(std::string(32767, ' ') + "VTBL3=1.2.3<", "VTBL3=", value));
}

TEST(UpdateTokens, StatusCodeAndBrackets) {
    struct Case {
        const char* header;
        bool found;
        int code;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", true, 200},
        {"HTTP/1.1 404 Not Found\r\n", true, 404},
        {"HTTP/1.1 200 OK", false, 0},       // no line end
        {"HTTP/1.1 200\r\n", false, 0},      // second blank missing
        {"HTTP/1.1 2x0 OK\r\n", false, 0},   // no number
        {"HTTP/1.1 99999 OK\r\n", false, 0}, // not 16 bits
    };
    for (const Case& c : cases) {
        // The code is compared only in the found cases, so the test promises nothing about what
        // the variable holds after a failure.
        std::int16_t code = -1;
        EXPECT_EQ(GetStatusCode(c.header, code), c.found) << c.header;
        if (c.found) {
            EXPECT_EQ(code, c.code);
        }
    }
    std::string name;
    EXPECT_EQ(PageNameFromBrackets("see [info.asp] and [other]", name), Bracket::Found);
    EXPECT_EQ(name, "info.asp");
    // The search for "]" begins after the "[", so the earlier "]" does not pair with it.
    EXPECT_EQ(PageNameFromBrackets("see ]x[ here", name), Bracket::Missing);
    EXPECT_EQ(PageNameFromBrackets("no brackets", name), Bracket::Missing);
    // Empty brackets count as Found with an empty name. Callers must tell this apart from Missing,
    // because the window beeps for Missing but ends silently for an empty name.
    EXPECT_EQ(PageNameFromBrackets("[]", name), Bracket::Found);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(FitsRequestLine("info.asp"));
    // This name would end the request line early and add a header of its own, so the blank and the
    // line break each rule it out.
    EXPECT_FALSE(FitsRequestLine("info.asp HTTP/1.0\r\nX: y"));
    EXPECT_FALSE(FitsRequestLine("a\tb"));
}

TEST(UpdateVersions, NumbersNotText) {
    // The comparison goes number by number. As text "2.0.10" would sort before "2.0.4" because "1"
    // is less than "4"; as numbers 10 is greater than 4. The last row fails to parse because 40000
    // exceeds 32767, the largest value of a signed 16-bit part.
    const Version running{2, 0, 4};
    struct Case {
        const char* text;
        bool parses;
        bool newer;
    } cases[] = {
        {"2.0.10", true, true}, {"2.0.4", true, false}, {"2.0.3", true, false}, {"2.1.0", true, true},
        {"3.0.0", true, true},  {"1.9.99", true, false}, {"2.1", false, false}, {"2.0.4.1", false, false},
        {"2.x.4", false, false}, {"2.0.", false, false}, {"2.0.40000", false, false},
    };
    for (const Case& c : cases) {
        const auto v = ParseVersion(c.text);
        ASSERT_EQ(v.has_value(), c.parses) << c.text;
        if (v) {
            EXPECT_EQ(IsNewer(*v, running), c.newer) << c.text;
        }
    }
    EXPECT_EQ(VersionText(running), "2.0.4");
}

TEST(UpdatePatchEntries, EntryForTheRunningVersionAndSafeNames) {
    std::vector<PatchEntry> entries;
    // Two entries name 2.0.4, and the first one, patch.run, must win. The entry for 2.0.3 stands
    // ahead of both, so taking the first of the list would fail too.
    ASSERT_TRUE(SplitPatchEntries("2.0.3:old.run:5|2.0.4:patch.run:1234|2.0.4:second.run:1", entries));
    const PatchEntry* e = EntryFor(entries, {2, 0, 4});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fileName, "patch.run");
    EXPECT_EQ(PatchSize(e->sizeText), 1234);
    EXPECT_EQ(EntryFor(entries, {2, 0, 5}), nullptr);
    // One entry with two parts makes the whole value fail, although the entry before it is
    // complete.
    EXPECT_FALSE(SplitPatchEntries("2.0.4:patch.run:1|2.0.3:broken", entries));
    // Digits followed by letters give 0 and not 12, which is the same result as for a size that is
    // not known.
    EXPECT_EQ(PatchSize("12kB"), 0);

    // The list covers an empty name, path separators of both kinds, a leading dot, a leading dash
    // that a program could take for an option, two dots in a row and a control character. Single
    // dots and dashes inside a name are accepted below.
    for (const char* bad : {"", "../x", "a/b", ".hidden", "-rf", "a..b", "x\ny", "a\\b"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName("tabrelle-2.0.5.run"));

    EXPECT_TRUE(NamesThePatch("p.run", "p.run", "/opt/t"));
    EXPECT_TRUE(NamesThePatch("/opt/t/p.run", "p.run", "/opt/t"));
    EXPECT_FALSE(NamesThePatch("/bin/sh", "p.run", "/opt/t"));
    // The base name matches but the folder does not, so a path is compared as a whole and not by
    // its last part.
    EXPECT_FALSE(NamesThePatch("/tmp/p.run", "p.run", "/opt/t"));

    // Runs of blanks and blanks at either end yield no empty arguments.
    EXPECT_EQ(SplitCommandLine("  -q  --to /opt/t "), (std::vector<std::string>{"-q", "--to", "/opt/t"}));
    EXPECT_TRUE(SplitCommandLine("").empty());
}

TEST(UpdateSchedule, ThirteenHourBoundaries) {
    const double now = DateFromParts(2026, 12, 17, 13, 5, 0);
    struct Case {
        std::string luc;
        bool due;
    } cases[] = {
        {"", true},                                              // absent
        {"not a date", true},                                    // unreadable: 1 January 1970
        {DateTimeText(DateFromParts(2026, 12, 17, 0, 59, 59)), true},   // 13 boundaries
        {DateTimeText(DateFromParts(2026, 12, 17, 1, 0, 0)), false},    // 12
        {DateTimeText(DateFromParts(2026, 12, 17, 0, 0, 0)), true},     // 13
        {DateTimeText(DateFromParts(2026, 12, 17, 1, 59, 59)), false},  // 12 boundaries, almost 12 h
        {DateTimeText(DateFromParts(2026, 12, 18, 9, 0, 0)), false},    // future
    };
    // The count is of full hours passed, not of elapsed time. From 00:59:59 to 13:05 the hours 1
    // to 13 are crossed, which makes 13 and a check is due. From 01:00:00 the starting hour itself
    // is not counted, so 2 to 13 make 12.
    for (const Case& c : cases) EXPECT_EQ(AutomaticCheckDue(c.luc, now), c.due) << c.luc;

    // A LUC in the future holds checks back until 13 boundaries after it.
    const double future = DateFromParts(2026, 12, 18, 9, 30, 0);
    EXPECT_FALSE(AutomaticCheckDue(DateTimeText(future), DateFromParts(2026, 12, 18, 21, 59, 0)));
    // From 09:30 the hours 10 to 22 are 13 boundaries, so the check falls due at 22:00 after only
    // twelve and a half hours.
    EXPECT_TRUE(AutomaticCheckDue(DateTimeText(future), DateFromParts(2026, 12, 18, 22, 0, 0)));

    // The written text reads back to the same second.
    const double t = DateFromParts(2027, 3, 4, 17, 8, 9);
    EXPECT_NE(DateTimeText(t).find("2027"), std::string::npos) << DateTimeText(t);
    EXPECT_DOUBLE_EQ(LucDate(DateTimeText(t)).value_or(0), t);
    EXPECT_EQ(HourBoundaries(DateFromParts(2026, 1, 1, 23, 59, 59), DateFromParts(2026, 1, 2, 0, 0, 0)), 1);
}

// A locale of the system's sources, compiled into a folder of the test's own.
bool UseLocale(const std::string& folder, const std::string& name) {
    // localedef takes the source name without the character set, so "de_DE.UTF-8" is cut to
    // "de_DE" for -i, while the full name is kept for the output folder.
    const std::string dot = name.substr(0, name.find('.'));
    const std::string cmd = "localedef -i " + dot + " -f UTF-8 " + folder + "/" + name + " >/dev/null 2>&1";
    // localedef can end with a non-zero status for mere warnings although it wrote the locale, so
    // a result that exists on disk counts as success.
    if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(folder + "/" + name)) return false;
    // LOCPATH must be set before setlocale, since the C library looks there for the compiled
    // locale.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

TEST(UpdateSchedule, TheLastCheckReadsBackTheSameInEveryRegion) {
    const std::string folder = ::testing::TempDir() + "update_locales";
    std::filesystem::create_directories(folder);
    const double written = DateFromParts(2027, 3, 4, 17, 8, 9);
    for (const char* name : {"de_DE.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(UseLocale(folder, name)) << "the locales package compiles " << name;
        EXPECT_EQ(DateTimeText(written), "2027-03-04 17:08:09");
        EXPECT_DOUBLE_EQ(LucDate(DateTimeText(written)).value_or(0), written);
        // 4 March, not 3 April: checks neither run at every start nor stop.
        EXPECT_FALSE(AutomaticCheckDue(DateTimeText(written), DateFromParts(2027, 3, 5, 5, 59, 59)));
        // After 17:08:09 the hours 18 to 23 and 0 to 6 make 13 boundaries, reached at 06:00 the
        // next day. Had the date been read as 3 April, no check would be due here.
        EXPECT_TRUE(AutomaticCheckDue(DateTimeText(written), DateFromParts(2027, 3, 5, 6, 0, 0)));
    }
    // The locale belongs to the whole process, so it is put back before the table below and the
    // tests that follow.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");

    // Values older versions wrote in a regional form.
    struct Case {
        const char* text;
        double date;  // 0: unreadable
    } cases[] = {
        {"12/17/2026 1:05:00 PM", DateFromParts(2026, 12, 17, 13, 5, 0)},
        {"17.12.2026 13:05:00", DateFromParts(2026, 12, 17, 13, 5, 0)},
        {"17/12/2026 13:05", DateFromParts(2026, 12, 17, 13, 5, 0)},
        {"2026/12/17 13:05:00", DateFromParts(2026, 12, 17, 13, 5, 0)},
        {"2026-12-17T13:05:00", DateFromParts(2026, 12, 17, 13, 5, 0)},
        // Either order reads as a date: the earlier one.
        {"04.03.2027 17:08:09", DateFromParts(2027, 3, 4, 17, 8, 9)},
        {"3/4/2027 5:08:09 PM", DateFromParts(2027, 3, 4, 17, 8, 9)},
        {"4/3/2027 12:08:09 AM", DateFromParts(2027, 3, 4, 0, 8, 9)},
        {"", 0}, {"not a date", 0}, {"13/13/2026 10:00", 0}, {"2026-02-30 00:00:00", 0},
        {"12/17/2026 25:00:00", 0}, {"12/17/26 1:00", 0}, {"12/17/2026 13:00 PM", 0},
    };
    for (const Case& c : cases) {
        const std::optional<double> d = LucDate(c.text);
        // A date of 0 can stand for unreadable because no row expects 30 December 1899. Refused
        // rows include a two-digit year, 30 February and an hour of 13 with PM; 12:08 AM reads as
        // eight minutes past midnight.
        EXPECT_EQ(d.has_value(), c.date != 0) << c.text;
        if (d && c.date != 0) {
            EXPECT_DOUBLE_EQ(*d, c.date) << c.text;
        }
    }
}

TEST(UpdateDisplay, ProgressAndNumbers) {
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
    EXPECT_EQ(ProgressPercent(0, 0), 0);
    EXPECT_EQ(ProgressPercent(50, 200), 25);
    // 99.9 rounds up to 100, so 100 percent can be shown before the last byte has arrived.
    EXPECT_EQ(ProgressPercent(999, 1000), 100);
    EXPECT_EQ(ProgressPercent(5000, 1000), 100);
    EXPECT_EQ(UpdateQuestion("Fixes", 1234567),
              "There is an update available for Tabrelle.\r\n\r\nFixes\r\n\r\nThe size of the Patch file is: "
              "1,234,567 bytes\r\n\r\nDo you wish to Download and install the Update?");
}

TEST(UpdateSignature, OnlyTheRightKeyAndBytesCheck) {
    // sodium_init gives 0 the first time and 1 when already done; only a negative result is a
    // failure.
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    crypto_sign_keypair(otherPk, otherSk);
    const auto b64 = [](const unsigned char* p, std::size_t n) {
        std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
        // The encoded length of libsodium includes the closing null character, which must not
        // become part of the string.
        out.resize(out.size() - 1);
        return out;
    };
    // The zero byte inside the data shows that the check goes by size and does not stop as a C
    // string would.
    const std::vector<std::uint8_t> file = {'#', '!', 'x', 0, 1, 2};
    std::vector<std::uint8_t> sig(crypto_sign_BYTES);
    crypto_sign_detached(sig.data(), nullptr, file.data(), file.size(), sk);
    const std::string key = b64(pk, sizeof pk);
    const std::string sigText = b64(sig.data(), sig.size()) + "\n";

    EXPECT_TRUE(SignatureChecks(file, sig, key));                                            // raw
    EXPECT_TRUE(SignatureChecks(file, {sigText.begin(), sigText.end()}, key));              // Base64
    EXPECT_FALSE(SignatureChecks(file, sig, b64(otherPk, sizeof otherPk)));                 // wrong key
    auto changed = file;
    changed.back() ^= 1;
    EXPECT_FALSE(SignatureChecks(changed, sig, key));                                       // changed bytes
    EXPECT_FALSE(SignatureChecks(file, {sig.begin(), sig.end() - 1}, key));                 // short signature
    EXPECT_FALSE(SignatureChecks(file, sig, "not base64"));
    // Sixteen bytes are valid Base64, so this key is refused for its length and not for its
    // spelling.
    EXPECT_FALSE(SignatureChecks(file, sig, b64(pk, 16)));                                  // short key
    EXPECT_TRUE(DecodeKey(kDefaultUpdateKey).has_value());

    // The values that decide what runs are signed with the bytes.
    const SignedTerms terms{"2.0.5", "2.0.4", "p.run", "p.run", "-q --to a:b"};
    EXPECT_EQ(SignedPrefix(terms), "Tabrelle update 1\n5:2.0.5\n5:2.0.4\n5:p.run\n5:p.run\n11:-q --to a:b\n");
    const std::string prefix = SignedPrefix(terms);
    // The order matters: the prefix comes first and the patch follows without a separator, because
    // that is the byte sequence UpdateSignatureChecks rebuilds.
    std::vector<std::uint8_t> message(prefix.begin(), prefix.end());
    message.insert(message.end(), file.begin(), file.end());
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk);
    EXPECT_TRUE(UpdateSignatureChecks(terms, file, sig, key));
    EXPECT_FALSE(SignatureChecks(file, sig, key));  // the bytes alone are not what was signed
    for (std::string SignedTerms::*term : {&SignedTerms::newest, &SignedTerms::from, &SignedTerms::fileName,
                                           &SignedTerms::application, &SignedTerms::commandLine}) {
        SignedTerms other = terms;
        other.*term += "x";
        EXPECT_FALSE(UpdateSignatureChecks(other, file, sig, key)) << other.*term;
    }
    // A term's end cannot be moved into the next one.
    SignedTerms shifted = terms;
    // Joined by line feeds alone, both splits would give similar text. The length in front tells
    // them apart: the original writes "5:p.run" and then 11 characters, the shifted one starts
    // with "11:" and ends with "8:--to a:b".
    shifted.application = "p.run\n11:-q";
    shifted.commandLine = "--to a:b";
    EXPECT_FALSE(UpdateSignatureChecks(shifted, file, sig, key));
}

}  // namespace
