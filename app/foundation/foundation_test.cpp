// Plain rules of the foundation: conversions, utilities, layout arithmetic,
// URL parts and the cache look-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/alarmlayout.h"
#include "app/foundation/conversions.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/modCache.h"
#include "app/foundation/programstate.h"
#include "app/foundation/textwrap.h"
#include "app/foundation/utilities.h"
#include "platform/testsupport/testsupport.h"
#include "platform/wininet/urlfuncs.h"

using namespace tabrelle;

namespace {

// Turns a thrown VbError into its number and a normal return into 0, so one table column can hold
// both outcomes. An exception of another type passes through and fails the test. A converted value
// has to leave the callable through a captured variable.
std::int32_t ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}

// Error 13 is the runtime's type mismatch and 6 its overflow. A number counts as true when it is
// not zero, so "-1" and "2.5" both give True, while blank or empty text is a mismatch and not
// False.
TEST(Conversions, BooleansAndNumbersFollowTheRuntime) {
    struct B {
        const char* text;
        int want;  // 0/1, or the error number
    } bools[] = {{"True", 1}, {"TRUE", 1}, {"false", 0}, {"1", 1}, {"0", 0}, {"-1", 1}, {"2.5", 1},
                 {"yes", 13}, {"", 13}, {" ", 13}};
    for (auto b : bools) {
        int got = -1;
        const auto err = ErrorOf([&] { got = CBoolText(b.text) ? 1 : 0; });
        // One column serves for value and error because 13 can't be mistaken for 0 or 1.
        EXPECT_EQ(err ? err : got, b.want) << b.text;
    }
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is tested after
    // rounding, so "32767.5" becomes 32768 and overflows although the text itself lies below that.
    // Blanks around the digits and an exponent are accepted.
    struct N {
        const char* text;
        int want;
        std::int32_t err;
    } ints[] = {{"2.5", 2, 0}, {"3.5", 4, 0}, {"-2.5", -2, 0}, {" 300 ", 300, 0}, {"32767", 32767, 0},
                {"32768", 0, 6}, {"32767.5", 0, 6}, {"abc", 0, 13}, {"", 0, 13}, {"1e2", 100, 0}};
    for (auto n : ints) {
        int got = 0;
        const auto err = ErrorOf([&] { got = CIntText(n.text); });
        EXPECT_EQ(err, n.err) << n.text;
        // In a row that expects an error the wanted value is only a filler and is not compared.
        if (!n.err) {
            EXPECT_EQ(got, n.want) << n.text;
        }
    }
    EXPECT_EQ(CLngText("40000"), 40000);
    // The long conversion has its own limit, 2147483647, so 40000 passes here though it would
    // overflow CIntText.
    EXPECT_EQ(ErrorOf([] { CLngText("3000000000"); }), 6);
}

// Text without a colon is minutes, fractions included: "1.5" gives 90 seconds. Seconds of 60 or
// more are reported by the value -1, not by an error. The total must fit 16 bits: "600" would be
// 36000, and "546:8" is 32760 + 8 = 32768, just one too many, so both raise 6.
TEST(MinSec, ParseAndFormat) {
    struct P {
        const char* text;
        int want;
        std::int32_t err;
    } cases[] = {{"5:30", 330, 0}, {"5:60", -1, 0}, {"2", 120, 0}, {"1.5", 90, 0}, {"0:5", 5, 0},
                 {"0:59", 59, 0},  {"x", 0, 13},    {"a:10", 0, 13}, {"600", 0, 6}, {"546:8", 32768 - 40 + 8, 6}};
    for (auto c : cases) {
        int got = 0;
        const auto err = ErrorOf([&] { got = ParseMinSec(c.text); });
        EXPECT_EQ(err, c.err) << c.text;
        if (!c.err) {
            EXPECT_EQ(got, c.want) << c.text;
        }
    }
    // Both parts are padded to two digits, but the minutes may take more: 6000 seconds is
    // "100:00", with no carry into hours.
    struct F {
        int seconds;
        const char* want;
    } formats[] = {{125, "02:05"}, {6000, "100:00"}, {59, "00:59"}, {0, "00:00"}, {300, "05:00"}};
    for (auto f : formats) EXPECT_EQ(FormatMinSec(static_cast<std::int16_t>(f.seconds)), f.want);
}

TEST(Domains, BaseDomainAndLabel) {
    struct C {
        const char* host;
        const char* base;
        const char* label;
    } cases[] = {
        {"localhost", "", "localhost"},      {"b.c", "b.c", "b"},
        {"a.b.c.d", "c.d", "c"},             {"www.example.co.uk", "co.uk", "co"},
        {"192.168.0.1", "0.1", "192.168.0.1"}, {".com", "", ""},
        {"www.example.com", "example.com", "example"},
    };
    for (auto c : cases) {
        EXPECT_EQ(GetBaseDomain(c.host), c.base) << c.host;
        EXPECT_EQ(GetDomainLabel(c.host), c.label) << c.host;
    }
}

// Case and a trailing dot are normalised away before the look-up. A bare suffix or a single label
// has no registrable domain and gives an empty string, while numeric addresses, bracketed ones
// too, are returned as they are. user.github.io stays whole because the list has github.io itself
// as a suffix.
TEST(Domains, RegistrableDomainByThePublicSuffixList) {
    struct C {
        const char* host;
        const char* domain;
    } cases[] = {
        {"news.example.co.uk", "example.co.uk"}, {"WWW.Example.COM", "example.com"},
        {"a.b.example.com.", "example.com"},     {"example.com", "example.com"},
        {"co.uk", ""},                           {"localhost", ""},
        {"192.168.0.1", "192.168.0.1"},          {"[::1]", "[::1]"},
        {"", ""},                                {"user.github.io", "user.github.io"},
    };
    for (auto c : cases) EXPECT_EQ(RegistrableDomain(c.host), c.domain) << c.host;
}

// Status 6 means that a scheme was found, 2 that none was; when no realm can be read, the realm
// output carries the reason instead, so callers can't take it for a realm by itself. The leading
// digit tells how far the search got: 1 no realm on the header's own line, 3 no opening quote, 4
// no closing quote at all, 5 a closing quote only on a later line. The last row has nothing after
// "Basic" to end the scheme, so it counts as not found.
TEST(AuthRealm, SchemeRealmAndReasons) {
    struct C {
        const char* header;
        const char* scheme;
        int status;
        const char* realm;
    } cases[] = {
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Members\"\r\nServer: x\r\n\r\n", "Basic", 6,
         "Members"},
        {"HTTP/1.1 401 Unauthorized\r\nwww-authenticate: Basic REALM=\"Staff Only\"", "Basic", 6, "Staff Only"},
        {"HTTP/1.1 401\r\nServer: a b\r\n\r\n", "", 2, "Couldn't find Authorization Header after getting a 401 message."},
        {"HTTP/1.1 401\r\nWWW-Authenticate: Basic\r\nServer: some server\r\n\r\n", "Basic", 6,
         "1-Couldn't find REALM in Header information for Authorization use."},
        {"HTTP/1.1 401\r\nWWW-Authenticate: Basic\r\nX-Note: realm=\"Other\"\r\n\r\n", "Basic", 6,
         "1-Couldn't find REALM in Header information for Authorization use."},
        {"HTTP/1.1 401\r\nWWW-Authenticate:Digest realm=\"R\", nonce=\"n\"\r\n", "Digest", 6, "R"},
        {"HTTP/1.1 401\r\nWWW-Authenticate: Basic realm=Members\r\n\r\n", "Basic", 6,
         "3-Couldn't find REALM in Header information for Authorization use."},
        {"HTTP/1.1 401\r\nWWW-Authenticate: Basic realm=\"Members\r\n\r\n", "Basic", 6,
         "4-Couldn't find REALM in Header information for Authorization use."},
        {"HTTP/1.1 401\r\nWWW-Authenticate: Basic realm=\"Mem\r\nX: \"\r\n", "Basic", 6,
         "5-Couldn't find REALM in Header information for Authorization use."},
        {"HTTP/1.1 401\r\nWWW-Authenticate: Basic", "", 2,
         "Couldn't find Authorization type after getting a 401 message."},
    };
    for (auto c : cases) {
        std::string scheme, realm;
        // Starts at 0, a value no row expects, so an output that was never written shows up.
        std::int16_t status = 0;
        GetAuthRealm(c.header, scheme, status, realm);
        EXPECT_EQ(scheme, c.scheme) << c.header;
        EXPECT_EQ(status, c.status) << c.header;
        EXPECT_EQ(realm, c.realm) << c.header;
    }
}

TEST(SmallConversions, HiWordArraysDatesAndRecords) {
    // The upper half is read as a signed 16-bit number: 0xFFFF is -1 and 0x8000 is -32768.
    EXPECT_EQ(HiWord(0x7FFF0000), 32767);
    EXPECT_EQ(HiWord(static_cast<std::int32_t>(0xFFFF0001u)), -1);
    EXPECT_EQ(HiWord(static_cast<std::int32_t>(0x80000000u)), -32768);
    // The comparison is exact, case included, and an empty entry matches nothing but an empty
    // search text.
    EXPECT_TRUE(IsInArray({"jpg", "", "gif"}, "gif"));
    EXPECT_FALSE(IsInArray({"jpg", ""}, "JPG"));
    EXPECT_FALSE(IsInArray({""}, "x"));
    EXPECT_TRUE(IsInArray({""}, ""));
    // Dates are day counts from 30 December 1899. Text that can't be read gives 25569, which is 1
    // January 1970, and raises no error.
    EXPECT_DOUBLE_EQ(SafeDateFromString("not a date"), 25569.0);
    EXPECT_DOUBLE_EQ(SafeDateFromString("2000-01-01"), 36526.0);
    // Summer dates keep their day wherever the clock changes.
    const char* was = std::getenv("TZ");
    // Copied at once, because setenv may overwrite the memory getenv points to. The pointer is
    // afterwards used only to tell an unset variable from an empty one.
    const std::string saved = was ? was : "";
    // The zones cover no summer time, both northern rules and a southern one, where January is the
    // summer. 1 July 2000 is 182 days after 1 January, so 36526 + 182 = 36708; an hour lost to a
    // clock change would shift the value by 1/24 and, at midnight, into the day before.
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3"}) {
        setenv("TZ", zone, 1);
        // The C library may keep using the old zone until tzset reads the variable again.
        tzset();
        EXPECT_DOUBLE_EQ(SafeDateFromString("2000-07-01"), 36708.0) << zone;
        EXPECT_DOUBLE_EQ(SafeDateFromString("2000-01-01 12:00:00"), 36526.5) << zone;
    }
    // The zone belongs to the whole process, so leaving the last one set would change the dates of
    // later tests.
    if (was) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(TranslateOleColor(0x00FF00), 0x00FF00u);

    std::vector<std::uint8_t> bytes(28);
    // Each byte holds its offset plus one, so a value read at the wrong place or in the wrong byte
    // order is plain to see: offset 0 gives 0x04030201, and the last field of the message, at
    // offset 24, gives 0x1C1B1A19.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    const POINT pt = PointFromPtr(bytes);
    EXPECT_EQ(pt.x, 0x04030201);
    EXPECT_EQ(pt.y, 0x08070605);
    const MSG m = MsgFromPtr(bytes);
    EXPECT_EQ(m.ptY, 0x1C1B1A19);
    const GUID g = GuidFromPtr(bytes);
    EXPECT_EQ(g.Data1, 0x04030201u);
    EXPECT_EQ(g.Data4[7], 16);
    // 28 bytes is the full 32-bit message record; one byte less raises 5 and nothing is read past
    // the end.
    EXPECT_EQ(ErrorOf([] { MsgFromPtr(std::vector<std::uint8_t>(27)); }), 5);

    // Fills the shared ServiceIDs record, which the next two checks read.
    InitServiceIDs();
    EXPECT_EQ(GuidToString(ServiceIDs.CGID_MSHTML), "{DE4BA900-59CA-11CF-9592-444553540000}");
    EXPECT_EQ(ServiceIDs.IID_IDispatch, IID_IDispatch);
    EXPECT_EQ(ErrorOf([] { ImageToIPicture(wxBitmap(), 5); }), 5);
}

// A message has the outer height less 240, 255 and 200 to itself, which is 3017 for an error with
// this frame. Up to that height the design stays; above it, dialog and lower parts are placed from
// the message's height.
TEST(AlarmLayoutRules, AlertShortensAndLongMessagesGrow) {
    const double frame = 400;  // caption and borders
    // An error with a short message keeps the design.
    AlarmLayout e = AlarmLayout::Design(60, frame);
    FitAlarmLayout(e, true, 195);
    EXPECT_EQ(e.OuterHeight, 3312 + frame);
    EXPECT_EQ(e.lbTime.Top, 2880);
    EXPECT_TRUE(e.HintVisible);

    // An alert: right column height, hint hidden; a short message fits.
    AlarmLayout a = AlarmLayout::Design(60, frame);
    FitAlarmLayout(a, false, 195);
    // The alert is 1867 high instead of 3712, which leaves 1867 - 695 = 1172 for the message,
    // still enough for 195.
    EXPECT_EQ(a.OuterHeight, 372 + 1095 + 400);
    EXPECT_FALSE(a.HintVisible);
    EXPECT_EQ(a.lbTime.Top, 2880);

    // A tall message grows the dialog and moves time, separator and hint.
    AlarmLayout g = AlarmLayout::Design(60, frame);
    // 3100 is more than 3017, so the dialog becomes 4195 high and the time moves to 3540.
    FitAlarmLayout(g, true, 3100);
    EXPECT_EQ(g.OuterHeight, 240 + 3100 + 255 + 600);
    EXPECT_EQ(g.lbTime.Top, 240 + 3100 + 200);
    EXPECT_EQ(g.LineLowerY, 240 + 3100 + 200 + 127.5);
    // The hint is anchored to the separator's lower end: 3667.5 - 855 = 2812.5, with the lead
    // words and the icon 255 above it. Moving the separator without them would tear the block
    // apart.
    EXPECT_EQ(g.Label3.Top, g.LineLowerY - 855);
    EXPECT_EQ(g.Label1.Top, g.Label3.Top - 255);
    EXPECT_EQ(g.Image1.Top, g.Label1.Top);

    // Exactly at the limit nothing moves; one twip more grows.
    AlarmLayout edge = AlarmLayout::Design(60, frame);
    const double room = 3312 + frame - 240 - 255 - 200;
    FitAlarmLayout(edge, true, room);
    EXPECT_EQ(edge.lbTime.Top, 2880);
    // The same layout can go through a second time because the first call left it at its design.
    FitAlarmLayout(edge, true, room + 1);
    EXPECT_EQ(edge.lbTime.Top, 240 + room + 1 + 200);
}

// The three calls run in the order the dialog uses. FitRightColumn takes the note's height, the
// hint's height and the lead words' width; KeepColumnsInside comes last because it checks the
// outer height FitAlarmLayout has set.
TEST(AlarmLayoutRules, RightColumnTakesItsTextsHeightsAndStaysInside) {
    const double frame = 400;
    // Texts that fit keep the design.
    AlarmLayout d = AlarmLayout::Design(60, frame);
    FitRightColumn(d, 900, 700, 600);
    FitAlarmLayout(d, true, 195);
    KeepColumnsInside(d);
    EXPECT_EQ(d.Label2.Height, 1095);
    EXPECT_EQ(d.Label3.Top, 2400);
    EXPECT_EQ(d.OuterHeight, 3312 + frame);

    // A taller close note pushes the hint below it, and the dialog grows to
    // hold the hint's taller text.
    AlarmLayout t = AlarmLayout::Design(60, frame);
    // The icon goes to 600 + 1800 + 120 = 2520, which is 480 below its design place, and lead
    // words and hint drop by the same 480. The hint then ends at 2880 + 1100 = 3980, and the frame
    // makes that 4380.
    FitRightColumn(t, 1800, 1100, 855);
    FitAlarmLayout(t, true, 195);
    KeepColumnsInside(t);
    EXPECT_EQ(t.Label2.Height, 1800);
    EXPECT_EQ(t.Image1.Top, 600 + 1800 + 120);
    EXPECT_EQ(t.Label1.Top, 2160 + (600 + 1800 + 120 - 2040));
    EXPECT_EQ(t.Label3.Top, 2400 + (600 + 1800 + 120 - 2040));
    EXPECT_EQ(t.Label3.Height, 1100);
    EXPECT_EQ(t.OuterHeight, t.Label3.Top + 1100 + frame);
    // Wider lead words move the icon right of them.
    EXPECT_EQ(t.Label1.Width, 855);
    // The icon moves only when the words would reach it: 5040 + 855 + 60 = 5955 is past 5760,
    // whereas the 600 wide words above end at 5700 and leave it alone.
    EXPECT_EQ(t.Image1.Left, 5040 + 855 + 60);
    EXPECT_EQ(d.Image1.Left, 5760);

    // An alert's height follows the note's height, hint hidden.
    AlarmLayout a = AlarmLayout::Design(60, frame);
    // The usual sum, 372 + 1500 + 400 = 2272, is less than the note's lower edge plus the frame,
    // 2500, so the larger one wins.
    FitRightColumn(a, 1500, 0, 0);
    FitAlarmLayout(a, false, 195);
    KeepColumnsInside(a);
    EXPECT_FALSE(a.HintVisible);
    // (the button, the note and 400, unless that would cut the note off)
    EXPECT_EQ(a.OuterHeight, 600 + 1500 + frame);
    // Without a frame the note needs only 1800, so the usual sum of 1972 stands.
    AlarmLayout b = AlarmLayout::Design(60, 0);
    FitRightColumn(b, 1200, 0, 0);
    FitAlarmLayout(b, false, 195);
    KeepColumnsInside(b);
    EXPECT_EQ(b.OuterHeight, 372 + 1200 + 400);
}

// Ten units a byte: a fixed-width font that makes the wrapping visible.
double TenPerByte(const std::string& s) { return 10.0 * s.size(); }

// Blanks are tried first: "folder" and "now" part there. A piece that is too long is cut after the
// last separator that fits, which stays on the upper line, so "/home/user/folder" at seven bytes
// gives "/home/", "user/", "folder". Cuts between characters are the last resort.
TEST(TextWrap, BreaksAtBlanksThenAtSeparatorsAndOnlyThenInsideAPiece) {
    struct Case {
        const char* text;
        double width;
        std::vector<std::string> lines;
    };
    // Line ends of both kinds break, and empty lines survive; leading blanks stay while trailing
    // ones go. The accented letters measure 20 each, as two bytes, so two of them exceed 30 and
    // each gets its own line with its bytes kept together. Empty text still gives one empty line.
    const std::vector<Case> cases = {
        {"one two three", 70, {"one two", "three"}},
        {"one two three", 130, {"one two three"}},
        {"Automatically Close", 130, {"Automatically", "Close"}},  // a word that fits a line never splits
        {"a\r\nb\n\nc", 100, {"a", "b", "", "c"}},
        {"  indented line", 150, {"  indented line"}},
        {"trailing   ", 100, {"trailing"}},
        // A path is split after its separators, the rest of the text following on.
        {"at /home/user/folder now", 70, {"at", "/home/", "user/", "folder", "now"}},
        {"/aaaa/bb cc", 70, {"/aaaa/", "bb cc"}},
        {"page?a=1&b=2", 60, {"page?", "a=1&b=", "2"}},
        // No separator in reach: between characters, never inside one.
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 30, {"\xc3\xa9", "\xc3\xa9", "\xc3\xa9"}},
        {"", 50, {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapText(c.text, c.width, TenPerByte), c.lines) << c.text << " in " << c.width;
    }
    // Every line fits unless one character is wider than the line.
    EXPECT_EQ(WrapText("wide", 5, TenPerByte), (std::vector<std::string>{"w", "i", "d", "e"}));
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\n\nb");
    // Line ends and tabs separate words as blanks do, so the widest here is "dddd" with 40.
    EXPECT_EQ(WidestWord("a bbb\ncc\tdddd", TenPerByte), 40);
    EXPECT_EQ(WidestLine({"ab", "abc", ""}, TenPerByte), 30);
}

// The arguments are the widest word of the note, the hint and the message, then the width of the
// whole time line and that of the screen. Columns only ever widen from their design.
TEST(AlarmLayoutRules, ColumnsWidenForWordsAsFarAsTheScreenAllows) {
    const double frame = 60;
    // Words that fit change nothing.
    AlarmLayout fit = AlarmLayout::Design(frame, 400);
    // The first four numbers are the design widths themselves, so a word exactly as wide as its
    // column changes nothing.
    WidenForWords(fit, 1335, 1215, 4368, 3375, 20000);
    EXPECT_EQ(fit.OuterWidth, 6396 + frame);
    EXPECT_EQ(fit.LineX, 4920);
    EXPECT_EQ(fit.Label2.Width, 1335);
    EXPECT_EQ(fit.lbTime.Width, 3375);

    // A note's word wider than its column widens the column and the dialog.
    AlarmLayout note = AlarmLayout::Design(frame, 400);
    // The note needs 45 more than its 1335, and the hint below takes the same 45, which keeps the
    // right column even.
    WidenForWords(note, 1380, 900, 1000, 2000, 20000);
    EXPECT_EQ(note.Label2.Width, 1380);
    EXPECT_EQ(note.Label3.Width, 1215 + 45);
    EXPECT_EQ(note.Label2.Left, 5040);
    // (with the separator's margin of 120 to the dialog's edge)
    EXPECT_EQ(note.OuterWidth, 5040 + 1380 + 120 + frame);

    // A long path widens the message column; the right column moves along.
    AlarmLayout path = AlarmLayout::Design(frame, 400);
    WidenForWords(path, 1380, 900, 6000, 2000, 20000);
    // All that stands right of the separator moves by the 1632 the message column gains, so the
    // gaps between them stay as designed.
    const double grow = 6000 - 4368;
    EXPECT_EQ(path.lbMessage.Width, 6000);
    EXPECT_EQ(path.LineX, 4920 + grow);
    EXPECT_EQ(path.OKButton.Left, 5160 + grow);
    EXPECT_EQ(path.Label2.Left, 5040 + grow);
    EXPECT_EQ(path.Label1.Left, 5040 + grow);
    EXPECT_EQ(path.Image1.Left, 5760 + grow);
    EXPECT_EQ(path.Label3.Left, 5040 + grow);
    EXPECT_EQ(path.OuterWidth, 5040 + 1380 + 120 + frame + grow);

    // The screen stops the growth; wrapping does the rest.
    AlarmLayout capped = AlarmLayout::Design(frame, 400);
    // The screen leaves 8000 - 6456 = 1544 to give, so the message column stops at 5912 instead of
    // 30000.
    WidenForWords(capped, 0, 0, 30000, 2000, 8000);
    EXPECT_EQ(capped.OuterWidth, 8000);
    EXPECT_EQ(capped.lbMessage.Width, 4368 + 8000 - 6396 - frame);
    // A dialog already wider than the screen does not grow, nor shrink.
    AlarmLayout wide = AlarmLayout::Design(frame, 400);
    // The room is negative here, 5000 - 6456, and must count as none, or the column would shrink.
    WidenForWords(wide, 0, 0, 30000, 2000, 5000);
    EXPECT_EQ(wide.OuterWidth, 6396 + frame);
    EXPECT_EQ(wide.lbMessage.Width, 4368);

    // A time line longer than its room before the separator widens the
    // message column as well.
    AlarmLayout time = AlarmLayout::Design(frame, 400);
    const double timeRoom = 4920 - 120 - 240;
    WidenForWords(time, 0, 0, 1000, timeRoom + 300, 20000);
    EXPECT_EQ(time.lbTime.Width, timeRoom + 300);
    EXPECT_EQ(time.LineX, 4920 + 300);
    EXPECT_GE(time.LineX - 120, time.lbTime.Left + time.lbTime.Width);
}

// The result tells the caller whether the width changed, in which case the message has to be
// wrapped and measured again. A height of 7095 on a screen of 7095 still fits; at 7094 the dialog
// takes the full width at once, 5544 more, all of it for the message.
TEST(AlarmLayoutRules, AMessageTallerThanTheScreenTakesItsWidth) {
    const double frame = 60;
    // The fit test would make it 240 + 6000 + 255 + 600 high.
    AlarmLayout tall = AlarmLayout::Design(frame, 400);
    EXPECT_FALSE(WidenForHeight(tall, 6000, 12000, 240 + 6000 + 255 + 600));
    EXPECT_EQ(tall.OuterWidth, 6396 + frame);
    EXPECT_TRUE(WidenForHeight(tall, 6000, 12000, 240 + 6000 + 255 + 599));
    EXPECT_EQ(tall.OuterWidth, 12000);
    EXPECT_EQ(tall.lbMessage.Width, 4368 + 12000 - 6396 - frame);
    EXPECT_EQ(tall.Label2.Left, 5040 + 12000 - 6396 - frame);
    // Already as wide as the screen: nothing more to give.
    EXPECT_FALSE(WidenForHeight(tall, 6000, 12000, 3000));
    EXPECT_EQ(tall.OuterWidth, 12000);
}

// Works on one axis at a time. 1000 + 200 ends past 1100 and moves back to 900; 900 + 200 ends
// exactly there and stays. What is longer than the area starts at the area's start, so its
// beginning remains visible.
TEST(AlarmLayoutRules, KeepInsideMovesInOnlyWhatSticksOut) {
    struct Case {
        double start, size, expected;
    };
    // An area from 100, 1000 long.
    for (const Case& c : std::vector<Case>{{300, 200, 300}, {1000, 200, 900}, {50, 200, 100}, {400, 1500, 100},
                                           {900, 200, 900}}) {
        EXPECT_EQ(KeepInside(c.start, c.size, 100, 1000), c.expected) << c.start << "+" << c.size;
    }
}

TEST(FormPlacementRules, CentringOptions) {
    const double sw = 19200, sh = 10800;
    const TwipRect form{0, 0, 4000, 3000};
    double left = 0, top = 0;
    // Option 4 centres on the screen: (19200 - 4000) / 2 = 7600 and (10800 - 3000) / 2 = 3900.
    ASSERT_TRUE(CenterPosition(4, form, nullptr, sw, sh, left, top));
    EXPECT_EQ(left, 7600);
    EXPECT_EQ(top, 3900);
    // Option 6 puts the form lower, at three quarters of the free height: 7800 * 3 / 4 = 5850.
    ASSERT_TRUE(CenterPosition(6, form, nullptr, sw, sh, left, top));
    EXPECT_EQ(top, 5850);
    const TwipRect owner{1000, 1000, 8000, 6000};
    // Option 2 centres over the owner: 1000 + (8000 - 4000) / 2 = 3000 across, 1000 + (6000 -
    // 3000) / 2 = 2500 down.
    ASSERT_TRUE(CenterPosition(2, form, &owner, sw, sh, left, top));
    EXPECT_EQ(left, 3000);
    EXPECT_EQ(top, 2500);
    // Centred over this owner the form would run from 15500 to 20500, past 19200. Both axes then
    // fall back to the screen's centre, although the height alone would have fitted.
    const TwipRect nearEdge{16000, 1000, 4000, 3000};  // dialog would pass the right edge
    ASSERT_TRUE(CenterPosition(2, TwipRect{0, 0, 5000, 3000}, &nearEdge, sw, sh, left, top));
    EXPECT_EQ(left, (sw - 5000) / 2);
    EXPECT_EQ(top, (sh - 3000) / 2);
    EXPECT_FALSE(CenterPosition(3, form, nullptr, sw, sh, left, top));
    // Option 2 needs an owner; a null one raises 91, the runtime's error for an object that is not
    // set.
    EXPECT_EQ(ErrorOf([&] { CenterPosition(2, form, nullptr, sw, sh, left, top); }), 91);
}

// The stored values come in the order top, left, width, height, while TwipRect starts with left. A
// width or height of 0 takes the design's. Each axis is corrected alone: with left 30000 the
// centre lies at 33000, off the screen, so left becomes 6600 and the stored top is kept.
TEST(FormPlacementRules, RestoreKeepsWindowsReachable) {
    const double sw = 19200, sh = 10800;
    const TwipRect design{500, 500, 6000, 4000};
    struct C {
        long T, L, W, H;
        bool maximized;
        TwipRect want;
    } cases[] = {
        {0, 0, 0, 0, false, {0, 0, 6000, 4000}},                      // never stored
        {-9999, 10, 10, 10, true, design},                            // maximised
        {1000, 30000, 6000, 4000, false, {(sw - 6000) / 2, 1000, 6000, 4000}},  // centre off the right edge
        {-300, 200, 0, 0, false, {200, 0, 6000, 4000}},               // negative top
        {20000, 100, 5000, 3000, false, {100, (sh - 3000) / 2, 5000, 3000}},
    };
    for (const auto& c : cases) {
        const PlacedForm p = RestoredPlacement(c.T, c.L, c.W, c.H, design, sw, sh);
        EXPECT_EQ(p.maximized, c.maximized) << c.T << "," << c.L;
        EXPECT_EQ(p.rect.Left, c.want.Left) << c.T << "," << c.L;
        EXPECT_EQ(p.rect.Top, c.want.Top) << c.T << "," << c.L;
        EXPECT_EQ(p.rect.Width, c.want.Width);
        EXPECT_EQ(p.rect.Height, c.want.Height);
    }
}

// A maximised form is written as the single top value -9999, the mark RestoredPlacement recognises
// in the test above; the two must change together. A minimised form gives nothing to write, and a
// size of 0 leaves out W and H but keeps the position.
TEST(FormPlacementRules, SaveWritesSizeWheneverPositive) {
    using V = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(PlacementValues({6000, 100, 3000, 2000}, FormState::Normal),
              (V{{"T", "100"}, {"L", "6000"}, {"W", "3000"}, {"H", "2000"}}));
    EXPECT_EQ(PlacementValues({6000, 100, 3000, 2000}, FormState::Maximized), (V{{"T", "-9999"}}));
    EXPECT_TRUE(PlacementValues({6000, 100, 3000, 2000}, FormState::Minimized).empty());
    EXPECT_EQ(PlacementValues({10, 20, 0, 0}, FormState::Normal), (V{{"T", "20"}, {"L", "10"}}));
}

TEST(UrlParts, CrackCombineCanonicaliseCreate) {
    CWinInet_URL u;
    // The extra info holds the query and the fragment together, and CreateURL joins the parts back
    // into the same text.
    ASSERT_TRUE(u.CrackUrl("http://user:pw@www.example.com:8080/dir/a.htm?x=1#top"));
    EXPECT_EQ(u.Scheme(), 3);
    EXPECT_EQ(u.HostHame(), "www.example.com");
    EXPECT_EQ(u.Port(), 8080);
    EXPECT_EQ(u.UserName(), "user");
    EXPECT_EQ(u.Password(), "pw");
    EXPECT_EQ(u.URLPath(), "/dir/a.htm");
    EXPECT_EQ(u.ExtraInfo(), "?x=1#top");
    EXPECT_EQ(u.CreateURL(), "http://user:pw@www.example.com:8080/dir/a.htm?x=1#top");
    EXPECT_FALSE(CWinInet_URL().CrackUrl("no scheme here"));

    CWinInet_URL v;
    EXPECT_EQ(v.CombineUrl("", "a.htm"), "");
    EXPECT_EQ(v.CombineUrl("http://h/x/", ""), "");
    // The last part of the base, y.htm, is dropped before ".." climbs out of /x/.
    EXPECT_EQ(v.CombineUrl("http://h/x/y.htm", "../z.htm"), "http://h/z.htm");
    EXPECT_EQ(v.CanonicalizeUrl(""), "");
    EXPECT_EQ(v.CanonicalizeUrl("http://h/" + std::string(250, 'a')), "");  // 256 and more does not fit
    EXPECT_EQ(v.CanonicalizeUrl("http://h/" + std::string(245, 'a')).size(), 254u);

    // A path long enough to need the second, escaping call.
    CWinInet_URL w;
    // An address can also be built from parts set by hand, without CrackUrl first; with no port
    // set, none is written.
    w.Scheme(INTERNET_SCHEME_HTTP);
    w.HostHame("h");
    w.URLPath("/" + std::string(300, 'p') + " q");
    EXPECT_EQ(w.CreateURL(), "http://h/" + std::string(300, 'p') + "%20q");
}

TEST(Cache, TrimAtNullAndLookUp) {
    EXPECT_EQ(TrimAtNull("plain text", false), "plain text");
    // With true the text ends at the first null; with false, plain text with a null inside is left
    // alone. Text with a null after each character is narrowed either way, so "a\0b\0" gives "ab",
    // and true then also cuts it at the null pair.
    EXPECT_EQ(TrimAtNull(std::string("abc\0def", 7), true), "abc");
    EXPECT_EQ(TrimAtNull(std::string("abc\0def", 7), false), std::string("abc\0def", 7));
    EXPECT_EQ(TrimAtNull(std::string("a\0b\0", 4), false), "ab");
    EXPECT_EQ(TrimAtNull(std::string("a\0b\0\0\0x\0", 8), true), "ab");
    EXPECT_EQ(TrimAtNull("", true), "");
    const auto bytes = Utf8ToUtf16Le("http://ä.example/");
    // The address has 17 characters but 18 bytes in UTF-8, so the size shows that characters are
    // counted, at two bytes each and with no terminator.
    EXPECT_EQ(bytes.size(), 2 * 17u);
    EXPECT_EQ(Utf16LeToUtf8(bytes), "http://ä.example/");

    testsupport::TempDir dir;
    // The file must exist before the entry is committed; its 100 bytes are the size the look-up
    // reports below.
    ASSERT_TRUE(testsupport::WriteFile(dir / "a.jpg", std::string(100, 'x')));
    const std::string url = "http://127.0.0.1/a.jpg";
    ASSERT_TRUE(CommitUrlCacheEntryA(url.c_str(), (dir / "a.jpg").c_str(), nullptr, nullptr, NORMAL_CACHE_ENTRY,
                                     "HTTP/1.1 200 OK\r\n", 0, "jpg", nullptr));
    CacheEntryRecord rec;
    ASSERT_TRUE(GetCacheEntryInfo(url, rec));
    EXPECT_EQ(rec.lpszLocalFileName, (dir / "a.jpg").string());
    EXPECT_EQ(rec.lpszSourceUrlName, url);
    EXPECT_EQ(rec.lpszFileExtension, "jpg");
    EXPECT_EQ(rec.lpHeaderInfo, "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(rec.dwSizeLow, 100u);
    CacheEntryRecord none;
    EXPECT_FALSE(GetCacheEntryInfo("http://127.0.0.1/missing.jpg", none));

    // An entry whose texts do not fit the look-up buffer is a failed look-up.
    const std::string big = "http://127.0.0.1/big.jpg";
    const std::string headers(5000, 'h');
    ASSERT_TRUE(CommitUrlCacheEntryA(big.c_str(), (dir / "a.jpg").c_str(), nullptr, nullptr, NORMAL_CACHE_ENTRY,
                                     headers.c_str(), 0, "jpg", nullptr));
    CacheEntryRecord untouched;
    // The failed look-up must leave the record empty, so no half-filled entry can be taken for a
    // found one.
    EXPECT_FALSE(GetCacheEntryInfo(big, untouched));
    EXPECT_EQ(untouched.lpszLocalFileName, "");
}

// Known are 1.0, 1.1 and 1.2 with the codes 3, 4 and 5. Any other version in the table gives 1,
// and a failed query gives 0 whatever the numbers say.
TEST(Cache, WininetVersionCodes) {
    struct C {
        DWORD major, minor;
        bool fail;
        int want;
    } cases[] = {{1, 0, false, 3}, {1, 1, false, 4}, {1, 2, false, 5}, {2, 0, false, 1}, {1, 3, false, 1}, {1, 2, true, 0}};
    for (auto c : cases) {
        wininet::SetVersionForTests(c.major, c.minor, c.fail);
        GetWininetVersion();
        EXPECT_EQ(WininetVersion, c.want) << c.major << "." << c.minor;
    }
    // The set version outlives the test, and the last row left the query failing.
    wininet::SetVersionForTests(1, 2);
}

}  // namespace
