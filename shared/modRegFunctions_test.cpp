/*
 * Checks the registry helpers against a live key under HKEY_CURRENT_USER and pins their exact
 * return values, report texts and error numbers. The fixture rebuilds the key for its tests and
 * collects reported messages in a vector, so a test can tell a quiet failure from a reported one.
 * Errors that are raised instead arrive as VbError and are caught in the test. The program name is
 * shared by the whole process, so a test that changes it must put it back.
 */
#include "shared/modRegFunctions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tabrelle;

namespace {

class RegHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegErrorReporter([this](const std::string& m) { reports.push_back(m); });
        // Removes leftovers of an earlier run, since the index and count checks need a key that
        // starts empty. The result is ignored because the tree may not exist.
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\T");
        ASSERT_TRUE(CreateRegKey(HKEY_CURRENT_USER, kKey));
    }
    void SetDword(const char* name, DWORD v) {
        HKEY k;
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &k), 0);
        RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        RegCloseKey(k);
    }
    static constexpr const char* kKey = "Software\\T\\Setup";
    std::vector<std::string> reports;
};

// A quiet failure returns the default, except that the default "error" yields a marker:
// "error:item1:2" when the key opens but the value is missing, "error:key:2" when the key itself
// is missing. A failure that is not quiet returns an empty string and one report.
TEST_F(RegHelpers, MissingValuesAndKeysGiveDefaultsOrMarkers) {
    struct Case {
        const char* key;
        const char* def;
        bool quiet;
        const char* want;
        size_t reports;
    } cases[] = {
        {kKey, "True", true, "True", 0},
        {kKey, "error", true, "error:item1:2", 0},
        {"Software\\T\\Nowhere", "error", true, "error:key:2", 0},
        {"Software\\T\\Nowhere", "x", true, "x", 0},
        {kKey, "True", false, "", 1},
    };
    for (const auto& c : cases) {
        reports.clear();
        EXPECT_EQ(GetRegStr(c.key, "Missing", HKEY_CURRENT_USER, c.quiet, c.def), c.want) << c.key << " " << c.def;
        EXPECT_EQ(reports.size(), c.reports);
    }
    // Only the last case's report is left, as each pass clears the list. The number is -2147192504
    // + 2, file not found.
    EXPECT_EQ(reports.at(0), "Error in Getting Registry String: -2147192502\r\n\r\n"
                             "The system cannot find the file specified.\r\n");
}

TEST_F(RegHelpers, NonStringValuesAreNeitherReadNorOverwritten) {
    SetDword("Num", 7);
    EXPECT_EQ(GetRegStr(kKey, "Num", HKEY_CURRENT_USER, true, "x"), "x");
    EXPECT_EQ(GetRegStr(kKey, "Num", HKEY_CURRENT_USER, true, "error"), "error:Not String");
    EXPECT_TRUE(reports.empty());
    // Unlike a missing value, a wrong type returns the default even when it is reported.
    EXPECT_EQ(GetRegStr(kKey, "Num", HKEY_CURRENT_USER, false, "x"), "x");
    EXPECT_EQ(reports, std::vector<std::string>{"Error in GetRegStr, Reg Type not String"});

    EXPECT_EQ(SetRegStr(kKey, "Num", "text", HKEY_CURRENT_USER, true), "Error");
    EXPECT_EQ(SetRegStr(kKey, "Num", "text", HKEY_CURRENT_USER, false), "");
    // Still the one report from GetRegStr: neither refused write added another.
    EXPECT_EQ(reports.size(), 1u);
    // Reads through the raw API, because GetRegStr cannot show that the number and its type
    // survived.
    HKEY k;
    RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k);
    DWORD type = 0, v = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(k, "Num", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), 0);
    RegCloseKey(k);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(v, 7u);
}

TEST_F(RegHelpers, SetCreatesTheKeyAndReadsBack) {
    EXPECT_EQ(SetRegStr("Software\\T\\New\\Deep", "Name", "value", HKEY_CURRENT_USER, false), "value");
    // The lower-case name finds "Name", as registry value names ignore case.
    EXPECT_EQ(GetRegStr("Software\\T\\New\\Deep", "name", HKEY_CURRENT_USER, false, ""), "value");
    EXPECT_EQ(SetRegStr(kKey, "", "", HKEY_CURRENT_USER, true), "");
    // A stored empty string counts as found, so "d" is not used.
    EXPECT_EQ(GetRegStr(kKey, "", HKEY_CURRENT_USER, true, "d"), "");
    EXPECT_TRUE(reports.empty());
}

TEST_F(RegHelpers, ReadByIndexFollowsEnumerationAndBufferLimit) {
    SetRegStr(kKey, "first", "one", HKEY_CURRENT_USER, true);
    SetRegStr(kKey, "second", std::string(254, 'a'), HKEY_CURRENT_USER, true);
    // With its terminating null, 254 characters take 255 bytes and can still be read by index; 255
    // characters take 256 and fail with code 234, more data: -2147192504 + 234 = -2147192270.
    SetRegStr(kKey, "third", std::string(255, 'b'), HKEY_CURRENT_USER, true);
    EXPECT_EQ(GetRegItemNamebyItemNum(kKey, 0, HKEY_CURRENT_USER, false, "d"), "first");
    EXPECT_EQ(GetRegStrbyItemNum(kKey, 0, HKEY_CURRENT_USER, false, "d"), "one");
    EXPECT_EQ(GetRegStrbyItemNum(kKey, 1, HKEY_CURRENT_USER, false, "d"), std::string(254, 'a'));
    EXPECT_EQ(GetRegStrbyItemNum(kKey, 2, HKEY_CURRENT_USER, true, "d"), "d");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(GetRegStrbyItemNum(kKey, 2, HKEY_CURRENT_USER, false, "d"), "");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Error in Getting Registry String by Item Number: -2147192270", 0), 0u) << reports[0];

    reports.clear();
    EXPECT_EQ(GetRegItemNamebyItemNum(kKey, 3, HKEY_CURRENT_USER, true, "d"), "d");
    EXPECT_TRUE(reports.empty());
    // Index 3 is one past the last value. Here the reported failure returns the default, where
    // GetRegStrbyItemNum above returned an empty string.
    EXPECT_EQ(GetRegItemNamebyItemNum(kKey, 3, HKEY_CURRENT_USER, false, "d"), "d");
    EXPECT_EQ(reports, std::vector<std::string>{"Error in GetRegItemNamebyItemNum, Reg Type not String"});

    RegKeyInfo info;
    EXPECT_TRUE(GetRegKeyInfo(kKey, HKEY_CURRENT_USER, info, false));
    EXPECT_EQ(info.Values, 3u);
    EXPECT_FALSE(GetRegKeyInfo("Software\\T\\Nowhere", HKEY_CURRENT_USER, info, true));
}

TEST_F(RegHelpers, DeletionAndRaisedErrors) {
    EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, "Software\\T\\Nowhere", true));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, "Software\\T\\Nowhere", false));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Error in Deleting Registry String Key: -2147192502\r\n\r\n", 0), 0u);

    SetRegStr(kKey, "v", "1", HKEY_CURRENT_USER, true);
    EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, kKey, "v"));
    try {
        // There is no quiet flag here, so deleting the value a second time raises the error to the
        // caller.
        DeleteRegValue(HKEY_CURRENT_USER, kKey, "v");
        FAIL() << "no error raised";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), ApiErrorNumber(2));
        EXPECT_EQ(e.Source(), "Tabrelle.Windows");
    }
    // The key still contains Setup, so this also proves that subkeys are deleted with it.
    EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, "Software\\T", false));
    EXPECT_EQ(GetRegStr(kKey, "x", HKEY_CURRENT_USER, true, "error"), "error:key:2");
}

TEST(RegApiError, NumberSourceAndText) {
    EXPECT_EQ(ApiErrorNumber(5), -2147192499);
    SetRegProgramName("Ov_Wiper");
    try {
        CheckAPIResult(5);
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), -2147192499);
        EXPECT_EQ(e.Source(), "Ov_Wiper.Windows");
        EXPECT_EQ(e.Description(), "Access is denied.\r\n");
    }
    // Restores the name that DeletionAndRaisedErrors expects in its error source, whatever order
    // the tests run in.
    SetRegProgramName("Tabrelle");
    EXPECT_NO_THROW(CheckAPIResult(0));
    EXPECT_EQ(APIErrorText(99999), "");
}

}  // namespace
