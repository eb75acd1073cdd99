// The About box's rules without a window; the registry and the started
// programs are real (a temporary registry, scripts in a temporary folder).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "app/dialogs/about/about_rules.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/testsupport.h"
#include "platform/winerror.h"

using namespace tabrelle::about;

namespace {

// Sizes are chosen so that each distance can be worked out by hand: at 15 twips per pixel the
// picture of 7200 x 6000 is 480 x 400 pixels.
TEST(AboutLayout, FixedMetricsGiveTheseTwips) {
    winui::Metrics m;  // frame 4, border 1, caption 23 pixels
    const Frame f = FrameTwips(m, 15, 15);
    EXPECT_EQ(60, f.fx);
    EXPECT_EQ(60, f.fy);
    EXPECT_EQ(15, f.bx);
    EXPECT_EQ(345, f.cy);
    Sizes s;
    s.Image1 = {7200, 6000};
    s.cmdSysInfo = {1500, 450};
    s.cmdOK = {1200, 450};
    s.ImgPellwright = {540, 540};
    s.Label1 = {3000, 240};
    // Eight lines of one height, so a gap that differs from 200 shows the spacing that Arrange
    // adds.
    for (Size* z : {&s.lbRMK, &s.lbThanks, &s.lblDisclaimer, &s.lbRightClick, &s.lbWinInetVersion, &s.lbOS, &s.lbMSIE,
                    &s.lblVersion})
        *z = {2500, 200};
    const Layout l = Arrange(f, s);
    EXPECT_DOUBLE_EQ(30, l.Image1.left);
    EXPECT_DOUBLE_EQ(30, l.Image1.top);
    // Two frames of 60 and two borders of 15 around the picture: 7350.
    EXPECT_DOUBLE_EQ(7200 + 120 + 30, l.formWidth);
    // The caption adds its 345 to the height only: 6495.
    EXPECT_DOUBLE_EQ(6000 + 120 + 30 + 345, l.formHeight);
    // Comes to 5400, which puts the OK button at 5400 - 450 - 120 = 4830.
    EXPECT_DOUBLE_EQ(6495 - 300 - 450 - 345, l.cmdSysInfo.top);
    EXPECT_DOUBLE_EQ(7350 - 300 - 1500, l.cmdSysInfo.left);
    EXPECT_DOUBLE_EQ(l.cmdSysInfo.top - 450 - 120, l.cmdOK.top);
    EXPECT_DOUBLE_EQ(l.cmdSysInfo.left, l.cmdOK.left);
    // Comes to 5430. The label beside it starts at 5730, so both end at 5970.
    EXPECT_DOUBLE_EQ(6495 - 180 - 540 - 345, l.ImgPellwright.top);
    EXPECT_DOUBLE_EQ(l.ImgPellwright.top + 540 - 240, l.Label1.top);  // bottoms aligned
    EXPECT_DOUBLE_EQ(l.ImgPellwright.top - 200, l.lbRMK.top);
    EXPECT_DOUBLE_EQ(l.lbRMK.top - 200, l.lbThanks.top);
    // With lbRMK at 5230 and lbThanks at 5030, the rule falls at 4910.
    EXPECT_DOUBLE_EQ(l.lbThanks.top - 120, l.lineY);
    EXPECT_DOUBLE_EQ(l.lineY - 200, l.lblDisclaimer.top);
    EXPECT_DOUBLE_EQ(l.lblDisclaimer.top - 200 - 60, l.lbRightClick.top);
    // The lines above the rule run 4710, 4450, 4130, then in steps of 200 up to lblVersion at
    // 3530.
    EXPECT_DOUBLE_EQ(l.lbRightClick.top - 200 - 120, l.lbWinInetVersion.top);
    EXPECT_DOUBLE_EQ(l.lbWinInetVersion.top - 200, l.lbOS.top);
    EXPECT_DOUBLE_EQ(l.lbOS.top - 200, l.lbMSIE.top);
    EXPECT_DOUBLE_EQ(l.lbMSIE.top - 200, l.lblVersion.top);
    EXPECT_DOUBLE_EQ(180, l.Label1.left);
    EXPECT_DOUBLE_EQ(180 + 3000 + 60, l.ImgPellwright.left);
    for (const Pos* p : {&l.lblDisclaimer, &l.lbRightClick, &l.lbWinInetVersion, &l.lbThanks, &l.lbOS, &l.lbRMK,
                         &l.lbMSIE, &l.lblVersion})
        EXPECT_DOUBLE_EQ(180, p->left);
    EXPECT_DOUBLE_EQ(180, l.lineX1);
    // The rule ends at the right edge of the OK button, 5550 + 1200 = 6750, although the wider
    // button below reaches 7050.
    EXPECT_DOUBLE_EQ(l.cmdOK.left + 1200, l.lineX2);
}

TEST(AboutTexts, VersionLines) {
    EXPECT_EQ("Version 2.0.4", VersionText(2, 0, 4));
    EXPECT_EQ("Microsoft Internet Explorer Version = 11.0.2.42", BrowserVersionText(11, 0, 2, 42));
    // 5.01f has no exact binary value; the text must be the shortest one that reads back as the
    // same float.
    EXPECT_EQ("Microsoft Windows O/S: Platform = 2, Version = 5.01, Build = 6.1.0", SystemText(2, 5.01f, "6.1.0"));
    EXPECT_EQ("Microsoft Windows O/S: Platform = 1, Version = 4.1, Build = 2222", SystemText(1, 4.1f, "2222"));
    // A whole number shows neither point nor zeros.
    EXPECT_EQ("Microsoft Windows O/S: Platform = 1, Version = 4, Build = 950", SystemText(1, 4.0f, "950"));
    // Indexed by the code itself. 2 is a gap among the known codes and 6 lies just past them.
    const char* wininet[] = {"Error", "Unknown", "Invalid Code", "3", "4", "5", "Invalid Code"};
    for (int code = 0; code <= 6; ++code)
        EXPECT_EQ(std::string("Wininet.dll version: ") + wininet[code], WininetText(code)) << code;
    // Checked apart from the loop because a negative code cannot index the table.
    EXPECT_EQ("Wininet.dll version: Invalid Code", WininetText(-1));
}

// Walks several paths because the outcome depends on where the pointer came from: the credit
// picture shows red alone when reached first, but red beside a blue label when reached from that
// label.
TEST(AboutHover, CreditHighlightsFollowThePointer) {
    // Each step: where the pointer goes, then what shows (picture red, Label1 blue, lbRMK blue).
    struct Step {
        char where;  // P credit picture, L Label1, R lbRMK, I About picture
        bool red, label1, rmk;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } paths[] = {
        {"label to site swaps the blue", {{'L', 0, 1, 0}, {'R', 0, 0, 1}, {'L', 0, 1, 0}}},
        {"across the About picture clears all", {{'L', 0, 1, 0}, {'P', 1, 1, 0}, {'I', 0, 0, 0}}},
        {"label onto picture and back", {{'L', 0, 1, 0}, {'P', 1, 1, 0}, {'L', 0, 1, 0}, {'P', 1, 1, 0}}},
        {"site label to picture, then site", {{'R', 0, 0, 1}, {'P', 1, 0, 1}, {'R', 0, 0, 1}}},
        {"picture then About picture", {{'P', 1, 0, 0}, {'P', 1, 0, 0}, {'I', 0, 0, 0}, {'I', 0, 0, 0}}},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        // A new object for each path, so no highlight carries over from the one before.
        CreditHover h;
        int i = 0;
        for (const Step& s : path.steps) {
            // Names the step in a failure message, counting from 0.
            SCOPED_TRACE(i++);
            switch (s.where) {
                case 'P': h.OverCreditPicture(); break;
                case 'L': h.OverIconCredit(); break;
                case 'R': h.OverSiteCredit(); break;
                default: h.OverAboutPicture(); break;
            }
            EXPECT_EQ(s.red, h.pictureRed);
            EXPECT_EQ(s.label1, h.label1Blue);
            EXPECT_EQ(s.rmk, h.lbRMKBlue);
            // The Hot flags must agree with the colours after every step; the guards in
            // CreditHover test the flags, so a mismatch would make a later move skip its change.
            EXPECT_EQ(h.pictureRed, h.PictureCreditHot);
            EXPECT_EQ(h.label1Blue, h.IconCreditHot);
            EXPECT_EQ(h.lbRMKBlue, h.SiteCreditHot);
        }
    }
}

// Each test begins with an empty registry, so a key written by one cannot answer a lookup in
// another.
class AboutRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
    }
    // Stores the bytes exactly as given, so the caller decides whether a string carries its NUL.
    // The key is created if it is not there yet and opened otherwise.
    static void Put(const char* key, const char* name, DWORD type, const std::string& bytes) {
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                                static_cast<DWORD>(bytes.size())));
        RegCloseKey(k);
    }
};

TEST_F(AboutRegistry, GetKeyValueByType) {
    const char* key = "SOFTWARE\\Test";
    // The explicit length of 4 keeps the NUL, which a plain literal would lose.
    Put(key, "withNul", REG_SZ, std::string("abc\0", 4));
    Put(key, "noNul", REG_SZ, "abc");
    // DWORD bytes are written lowest first, as GetKeyValue reads them.
    Put(key, "number", REG_DWORD, std::string("\x2a\x00\x00\x00", 4));
    Put(key, "negative", REG_DWORD, std::string("\xff\xff\xff\xff", 4));
    Put(key, "blob", REG_BINARY, "xyz");
    // Longer than the 1024 bytes GetKeyValue can take.
    Put(key, "long", REG_SZ, std::string(1500, 'a'));
    const struct {
        const char* key;
        const char* name;
        bool ok;
        const char* value;
    } table[] = {
        {key, "withNul", true, "abc"},  {key, "noNul", true, "abc"},   {key, "number", true, "42"},
        {key, "negative", true, "-1"},  {key, "blob", true, "before"}, {key, "long", false, ""},
        {key, "missing", false, ""},    {"SOFTWARE\\Nowhere", "x", false, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A starting text that no value contains tells the outcomes apart: a binary value succeeds
        // and leaves it, while a failure empties it.
        std::string v = "before";
        EXPECT_EQ(row.ok, GetKeyValue(HKEY_LOCAL_MACHINE, row.key, row.name, v));
        EXPECT_EQ(row.value, v);
    }
}

// A script that leaves a mark when it runs.
std::filesystem::path Marker(const testsupport::TempDir& dir, const std::string& name, bool executable) {
    // The name may include a subfolder, which has to exist already.
    const auto script = dir / name;
    // The mark is named after the script's own path, so each script leaves a separate one. EXPECT
    // is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(testsupport::WriteFile(script, "#!/bin/sh\ntouch \"$0.ran\"\n"));
    ::chmod(script.c_str(), executable ? 0755 : 0644);
    return script;
}

// StartProgram does not wait for the script, so this looks every 10 ms, 200 times, which allows
// about two seconds before giving up.
bool Ran(const std::filesystem::path& script) {
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(script.string() + ".ran")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(AboutRegistry, SystemInfoProgramIsFoundAndStartedOnlyByAbsolutePath) {
    testsupport::TempDir dir;
    // With neither key present the lookup gives an empty path, and the next line shows that such a
    // path is refused.
    EXPECT_EQ("", SystemInfoProgram());
    EXPECT_FALSE(StartProgram(""));

    // The shared-tools folder with its program.
    const auto folder = dir / "tools";
    // Made first, because Marker writes its script into it.
    std::filesystem::create_directories(folder);
    const auto msinfo = Marker(dir, "tools/MSINFO32.EXE", true);
    Put("SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", REG_SZ, folder.string());
    EXPECT_EQ(msinfo.string(), SystemInfoProgram());
    EXPECT_TRUE(StartProgram(SystemInfoProgram()));
    EXPECT_TRUE(Ran(msinfo));

    // The MSINFO path comes first.
    const auto direct = Marker(dir, "sysinfo", true);
    // The shared-tools value is still there, so this result proves the precedence and not just the
    // lookup.
    Put("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", REG_SZ, direct.string());
    EXPECT_EQ(direct.string(), SystemInfoProgram());
    EXPECT_TRUE(StartProgram(direct.string()));
    EXPECT_TRUE(Ran(direct));

    // What is never started: relative paths, shell text, folders, files that cannot run.
    const auto plain = Marker(dir, "plain", false);
    // Each path fails a different way: no leading slash, text that as a whole names no file, not a
    // regular file, no execute permission, and nothing there.
    for (const std::string& path : {std::string("sysinfo"), direct.string() + "; touch " + (dir / "x").string(),
                                    dir.path().string(), plain.string(), (dir / "absent").string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(StartProgram(path));
    }
    // Had a shell seen the second path, the part after the semicolon would have made this file.
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

}  // namespace
