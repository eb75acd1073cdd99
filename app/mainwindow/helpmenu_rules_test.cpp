// The Help menu's texts: the support information line by line, the file
// date, the maker's pages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "app/features/update/update_rules.h"
#include "app/mainwindow/helpmenu_rules.h"
#include "platform/testsupport/testsupport.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::helpmenu {
namespace {

// A filled-in structure without a last error; each test changes only the field it is about.
SupportInfo Sample() {
    SupportInfo i;
    i.major = 2;
    i.minor = 0;
    i.revision = 4;
    i.executableDate = "12/17/2026 08:46:02";
    i.ieMajor = 11;
    i.ieMinor = 0;
    i.ieBuild = 2040;
    i.ieSubBuild = 5;
    i.platform = 2;
    i.version = 5.01f;
    i.build = 6001000;
    i.wininetVersion = 5;
    return i;
}

// Compares the whole text, so a change to a label, a space or a line end fails here. The second
// message carries its own line breaks, which must come through untouched before the closing CR LF
// and blank line.
TEST(SupportText, WholeTextWithoutAndWithTheLastError) {
    SupportInfo i = Sample();
    const std::string head =
        "Tabrelle Version: 2.0.4\r\n"
        "Tabrelle Executable File Date: 12/17/2026 08:46:02\r\n"
        "Microsoft Internet Explorer Version = 11.0.2040.5\r\n"
        "Microsoft Windows O/S: Platform = 2, Version = 5.01, Build = 6001000\r\n"
        "Microsoft Wininet.dll version: 5\r\n"
        "\r\n";
    EXPECT_EQ(head, SupportText(i));
    i.lastErrorMessage = "ERROR - it broke\r\n\r\nTime of Error:10:00:00";
    EXPECT_EQ(head + "The Last Error Message Was:\r\nERROR - it broke\r\n\r\nTime of Error:10:00:00\r\n\r\n",
              SupportText(i));
}

TEST(SupportText, WininetLineByCode) {
    // Holds every case of the switch plus the values that must reach its default: the gap at 2,
    // and 6 and -1 outside the range.
    const std::pair<int, const char*> table[] = {{0, "Error!"}, {1, "UnKnown"},      {2, "Invalid Code"}, {3, "3"},
                                                 {4, "4"},      {5, "5"},            {6, "Invalid Code"},
                                                 {-1, "Invalid Code"}};
    for (const auto& [code, text] : table) {
        SupportInfo i = Sample();
        i.wininetVersion = code;
        const std::string s = SupportText(i);
        // The doubled CR LF in the search also proves that nothing follows the code on its line
        // and that a blank line comes next.
        EXPECT_NE(std::string::npos, s.find("Microsoft Wininet.dll version: " + std::string(text) + "\r\n\r\n"))
            << code;
    }
}

TEST(SupportText, SystemVersionInItsShortestFormAndAnUnreadableDateStaysEmpty) {
    SupportInfo i = Sample();
    // 4.0f must lose its fraction and 4.1f must not show the float's rounding error.
    for (const auto& [v, text] : {std::pair{4.1f, "4.1"}, std::pair{4.0f, "4"}, std::pair{5.01f, "5.01"}}) {
        i.version = v;
        EXPECT_NE(std::string::npos, SupportText(i).find(std::string("Version = ") + text + ", Build")) << text;
    }
    i.executableDate.clear();
    EXPECT_NE(std::string::npos, SupportText(i).find("Tabrelle Executable File Date: \r\n"));
}

TEST(FileDate, TheFilesLastChangeOrNothing) {
    testsupport::TempDir dir;
    const auto file = dir / "Tabrelle";
    ASSERT_TRUE(testsupport::WriteFile(file, "x"));
    std::tm when{};
    when.tm_year = 2025 - 1900;
    // Months count from 0, so 2 is March and the expected text starts with 03.
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 13;
    when.tm_min = 5;
    when.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving time applies, so the hour
    // reads back as 13 in the local zone.
    when.tm_isdst = -1;
    // The first entry is the access time and the second the modification time, which is the one
    // FileDateText reads.
    const timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
    EXPECT_EQ("03/04/2025 13:05:09", FileDateText(file.string()).value_or("none"));
    EXPECT_FALSE(FileDateText((dir / "missing").string()).has_value());
}

TEST(MakerPages, OnTheUpdateServersHostWithoutAScheme) {
    // Removing the key first makes the default host apply, whatever an earlier test has stored.
    DeleteRegKey(HKEY_LOCAL_MACHINE, update::kSettingsKey, true);
    EXPECT_EQ(std::string(update::kDefaultUpdateHost) + "/tabrelle", MakerSiteAddress());
    SetRegStr(update::kSettingsKey, "UpdateHost", "www.maker.test", HKEY_LOCAL_MACHINE, true);
    EXPECT_EQ("www.maker.test/tabrelle", MakerSiteAddress());
    EXPECT_EQ("www.maker.test/tabrelle/support.htm", MakerSupportAddress());
}

}  // namespace
}  // namespace tabrelle::helpmenu
