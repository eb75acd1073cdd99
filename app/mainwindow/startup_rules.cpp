/*
 * Turns start-up, hand-off, timer and close state into small result values that the caller acts
 * on. Nothing here opens a page, stops a timer or keeps state between calls, so a running count
 * such as the update tick has to be passed back in by the caller. Text from JoinCommandLine suits
 * DecideFirstPage, where an empty string means no command line was given. Results start from their
 * defaults, and early returns leave the untouched fields at those values.
 */
#include "app/mainwindow/startup_rules.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/utf8.h"

namespace tabrelle::startup {

const char* const kFirstSavedURLEmpty =
    "Tabrelle is configured to open the saved URLs upon startup, however the first saved url is empty: Instead, the "
    "last URL that was manually entered will be opened.";
const char* const kAssocQuestion =
    "Tabrelle is not the default browser, Select \"\"Yes\"\" to make Tabrelle the default browser, Select \"No\" to "
    "keep the current default browser.";
const char* const kAssocQuestionTitle = "Associations Not Set for Tabrelle";
const char* const kAssocDone =
    "Tabrelle has been set as the default browser.  You may reset another browser, such as Microsoft Internet "
    "Explorer, as the default browser by checking the \"Check for Default Browser\" option in MSIE and restarting "
    "your PC and then starting MSIE.";

FirstPage DecideFirstPage(const std::string& commandLine, bool loadHomePageOnStart, bool loadSavedURLsOnStartup,
                          const std::string& firstSavedURL, const std::string& urlSetting) {
    FirstPage p;
    // A command line outranks the home page setting. Saved URLs then start from entry 0, because
    // none of them has been used as the first page.
    if (!commandLine.empty() || loadHomePageOnStart) {
        p.kind = commandLine.empty() ? FirstPageKind::HomePage : FirstPageKind::CommandLine;
        p.url = commandLine;
        if (loadSavedURLsOnStartup) {
            p.openSavedURLs = true;
            p.savedURLsIntervalMs = 2500;
            p.savedURLsFrom = 0;
        }
        return p;
    }
    if (!loadSavedURLsOnStartup) return p;
    // With an empty first entry openSavedURLs stays false, so the later saved entries are not
    // opened either.
    if (firstSavedURL.empty()) {
        p.kind = FirstPageKind::URLSetting;
        p.url = urlSetting;
        p.reportEmptyFirst = true;
        return p;
    }
    p.kind = FirstPageKind::FirstSavedURL;
    p.url = firstSavedURL;
    p.openSavedURLs = true;
    p.savedURLsIntervalMs = 100;
    // Entry 0 is already the first page, so the follow-up starts at 1 to avoid opening it twice.
    p.savedURLsFrom = 1;
    return p;
}

namespace {

using platform::AppendUtf8;

// cbData / 2 code units of UTF-16LE, cut at the first NUL; a surrogate
// without its partner becomes U+FFFD.
std::string HandOffText(const unsigned char* p, std::uint32_t cbData) {
    // Halving rounds down, so an odd last byte is never read. Units are built byte by byte, which
    // needs no alignment of the buffer.
    const std::uint32_t units = cbData / 2;
    std::string out;
    for (std::uint32_t i = 0; i < units; ++i) {
        const std::uint32_t u = p[2 * i] | (static_cast<std::uint32_t>(p[2 * i + 1]) << 8);
        if (u == 0) break;
        // The i + 1 < units test keeps the read of the partner inside the buffer.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t v = p[2 * i + 2] | (static_cast<std::uint32_t>(p[2 * i + 3]) << 8);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i skips the
                // partner just used.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

}  // namespace

HandOff DecodeHandOff(std::uintptr_t dwData, std::uint32_t cbData, const void* lpData) {
    HandOff h;
    // Tested before dwData, so 55 or 56 without data also brings the window forward. Other codes
    // with data keep the action None.
    if (cbData < 1 || !lpData) {
        h.action = HandOffAction::BringToFront;
        return h;
    }
    if (dwData == 55) {
        h.action = HandOffAction::OpenURL;
        h.url = HandOffText(static_cast<const unsigned char*>(lpData), cbData);
    } else if (dwData == 56) {
        h.action = HandOffAction::OpenBlank;
    }
    return h;
}

std::string UnknownMessageText(std::uint32_t msg) {
    return "Uknown message subclassed for RightBox: " + std::to_string(msg) + "in main form.";
}

AssocLimit ReadAssocLimit(const std::string& stored) {
    AssocLimit r;
    auto b = stored.begin(), e = stored.end();
    while (b != e && std::isspace(static_cast<unsigned char>(*b))) ++b;
    while (e != b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
    std::string digits(b, e);
    // std::from_chars accepts a minus sign but no leading plus, so the plus is removed first.
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    std::int32_t v = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The end pointer test rejects trailing text such as "12x"; a value too large for 32 bits
    // fails through ec. Both give the default of 1 minute without a write-back.
    if (digits.empty() || res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return r;
    if (v == 180) {
        r.minutes = 1;
        r.writeBack = true;
        return r;
    }
    r.minutes = v;
    return r;
}

// Each time is floored to a whole minute before subtracting, so 10:00:59 to 10:01:00 counts as 1.
// The result is negative when `to` lies in an earlier minute.
std::int64_t MinutesBetween(double from, double to) {
    // A small allowance keeps a time stored as 10:00:00 from reading 9:59.
    auto minute = [](double d) { return static_cast<std::int64_t>(std::floor(d * 1440.0 + 1e-6)); };
    return minute(to) - minute(from);
}

UpdateTick StepUpdateCheck(std::int16_t ticks, std::int16_t ieMajor, std::int16_t ieMinor, bool showWarningSetting) {
    UpdateTick t;
    // A count of 119 becomes 120 and is not yet done; the next call, given 120, reports done and
    // leaves the count alone.
    if (ticks < 120) {
        t.ticks = static_cast<std::int16_t>(ticks + 1);
        return t;
    }
    t.ticks = ticks;
    t.done = true;
    t.showVersionWarning = ieMajor == 5 && ieMinor >= 50 && showWarningSetting;
    return t;
}

// The order sets the priority: a running slide show yields EndSlideShow even when unloading is not
// yet allowed. An aborted start-up may close without unloadAllowed.
CloseDecision DecideClose(const CloseState& s) {
    if (s.unloading) return CloseDecision::Ignore;
    if (s.modalDialogOpen) return CloseDecision::Defer;
    if (s.slideShowRunning) return CloseDecision::EndSlideShow;
    if (!s.unloadAllowed && !s.startupAborted) return CloseDecision::Refuse;
    return CloseDecision::Proceed;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        // The blank depends on the index, not on the text so far, so an empty first argument
        // followed by "x" gives " x".
        if (i > 1) line += ' ';
        line += argv[i] ? argv[i] : "";
    }
    return line;
}

}  // namespace tabrelle::startup
